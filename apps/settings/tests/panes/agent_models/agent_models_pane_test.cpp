// The Agent Models pane over a model manager in the test's hands: the window
// keeps drawing while the manager answers, a request can be cancelled, the
// setup button follows the hardware and the accelerator, and an API key
// never reaches the form document, the accessibility tree or a file of
// ours.

#include <gtest/gtest.h>

#include "agent/model_gateway.hpp"
#include "agent/provider_config.hpp"
#include "agent_models_fixture.hpp"
#include "fake_model_service.hpp"
#include "panes/agent_models/agent_models_pane.hpp"
#include "panes/agent_models/model_labels.hpp"
#include "test_support.hpp"
#include "vesk_ui/testing/harness.hpp"
#include "vesk_ui/widgets/button.hpp"
#include "vesk_ui/widgets/progress_bar.hpp"
#include "vesk_ui/widgets/text.hpp"

namespace {

using namespace agent_models_fixture;
namespace am = settings::panes::agent_models;
namespace models = settings::areas::agent_models;
namespace apc = agent_provider_config;

models::LocalModelPackage package(std::string id, std::string name)
{
    models::LocalModelPackage p;
    p.id = std::move(id);
    p.name = std::move(name);
    p.description = "A model.";
    p.source = "example.org";
    p.revision = "r1";
    p.license = "MIT";
    p.license_url = "https://example.org/mit";
    p.download_bytes = 1073741824;
    p.installed_bytes = 1610612736;
    return p;
}

// The starting point of these tests: hardware that fits, a recommended model that is not among the
// installed ones, one installed model that is stopped, and no accelerator setup. Tests change a
// copy of it before handing it over.
models::LocalModelSnapshot device()
{
    models::LocalModelSnapshot s;
    s.hardware = {models::HardwareFit::Good, 16, "Arc", 8, 100, "Plenty."};
    s.recommendation = package("org/rec", "Recommended");
    s.models.push_back({package("org/small", "Small"), {models::LocalModelPhase::Ready{false, std::nullopt}}});
    return s;
}

// Runs the pane alone in a window, over a fake service that the test keeps a shared handle to. The
// test sets what the service reports and reads back which requests reached it.
struct PaneHarness {
    explicit PaneHarness(models::LocalModelSnapshot snapshot = device())
        : service(std::make_shared<FakeModelService>(std::move(snapshot))),
          harness([this]() -> vesk_ui::WidgetBox {
              return vesk_ui::boxed(settings::panes::AgentModelsPane::over(service).with_command_cell(commands));
          },
                  options())
    {
        settle();
    }
    ~PaneHarness()
    {
        // Requests a test held back must be let go first, or the wait below could use up its whole
        // limit on a call that cannot end.
        service->release();
        (void)pane().model().wait_for_calls(call_limit);
    }
    static vesk_ui::testing::HarnessOptions options()
    {
        vesk_ui::testing::HarnessOptions o;
        // Tall enough that controls far down the page can be clicked without scrolling.
        o.viewport = vesk_ui::Viewport{1280.0, 4000.0, 1.0f, 1.0f};
        return o;
    }
    settings::panes::AgentModelsPane& pane()
    {
        // Needs a pane in the tree: the result of the search is used unchecked. The harness is
        // built around the pane, so it is there from the first frame on.
        return *dynamic_cast<settings::panes::AgentModelsPane*>(harness.find_by_type("AgentModelsPane").front());
    }
    // Rounds of frames until the pane has taken every answer (an answer may
    // start a read of its own).
    void settle()
    {
        // The rest check comes after the frames because a frame may take an answer and start
        // another read. The limit of 50 rounds turns a pane that keeps starting calls into a
        // failed test instead of an endless loop.
        for (int round = 0; round < 50; ++round) {
            EXPECT_TRUE(pane().model().wait_for_calls(call_limit));
            harness.run_until_settled(20);
            if (pane().model().at_rest())
                return;
        }
        ADD_FAILURE() << "the Agent Models pane's calls did not come to rest";
    }
    vesk_ui::Button* button(std::string_view id) { return dynamic_cast<vesk_ui::Button*>(harness.find_by_id(id)); }
    vesk_ui::ProgressBar* progress(std::string_view label)
    {
        for (auto* widget : harness.find_by_type("ProgressBar"))
            if (auto* bar = dynamic_cast<vesk_ui::ProgressBar*>(widget); bar->label() == label)
                return bar;
        return nullptr;
    }
    bool shows(std::string_view text) { return settings::testing::shows_text(harness, text); }
    // The manager reports `snapshot` from now on, and the next poll reads it.
    void poll(const models::LocalModelSnapshot& snapshot)
    {
        // The snapshot is replaced before the clock moves, so the read that the next frame starts
        // already finds it. The pane polls only while work is pending, so callers need a download
        // or install in the snapshot it last read.
        service->set_snapshot(snapshot);
        harness.advance(am::poll_interval);
        harness.frame();
        settle();
    }

    // Declared first so that provider settings and keys are looked up in the isolated home before
    // the pane is built, and until after it is gone.
    settings::testing::IsolatedHome home;
    std::shared_ptr<FakeModelService> service;
    // Where the application hands the pane the operations it accepted.
    settings::CommandCell commands{settings::DeviceLocalCommand::none()};
    // Declared last because its factory uses `service` and `commands`. It is also destroyed first,
    // while both still exist.
    vesk_ui::testing::Harness harness;
};

// The service holds the Start request unanswered, so the frames drawn meanwhile show that the
// window does not wait for the manager. Cancelling must then end the request without any answer
// from the service.
TEST(AgentModelsPane, FramesKeepComingWhileTheManagerAnswersAndCancelStopsTheRequest)
{
    PaneHarness h;
    // Must come before the command is published, or the request could be answered before the
    // frames below look at it.
    h.service->hold_requests();
    // What a press on Start hands the pane, once the application accepted it.
    h.commands.publish(settings::DeviceLocalCommand{settings::actions::AgentModelOperation{
        settings::actions::AgentModelOperation::Start{"org/small"}}});
    for (int i = 0; i < 5; ++i) {
        auto report = h.harness.frame();
        EXPECT_TRUE(report.drawn) << "frame " << i;
        ASSERT_TRUE(h.pane().model().running_request()) << "frame " << i;
    }
    EXPECT_EQ(h.pane().model().running_request()->progress_label, "Starting Small");
    // The running state shows in the pane before the request is sure to have reached the service,
    // so the test waits for its arrival before comparing the list.
    ASSERT_TRUE(h.service->wait_for_requests(1));
    EXPECT_EQ(h.service->requests(), std::vector<std::string>{"start org/small"});

    // The service is still holding requests here, so settle() can come to rest only if the cancel
    // reaches the call itself.
    ASSERT_TRUE(h.harness.click_id("agent-models-cancel-request"));
    h.settle();
    EXPECT_FALSE(h.pane().model().running_request());
    // A cancelled request is reported as a failed one: the line names the action, and the status
    // counts as an error.
    EXPECT_EQ(*h.pane().model().status_line(), "Start failed: the request was cancelled");
    EXPECT_TRUE(h.pane().model().status_is_error());
}

// A poll during a download moves its bar and caption in place: the page is
// not built afresh, so a press under way and the keyboard focus survive it.
// A new phase changes what the page holds and builds it afresh.
TEST(AgentModelsPane, APollDuringADownloadMovesTheBarInPlace)
{
    using Phase = models::LocalModelPhase;
    constexpr std::uint64_t gib = 1073741824;
    auto snapshot = device();
    snapshot.models.push_back({package("org/big", "Big"), {Phase::Downloading{gib / 4, gib}}});
    PaneHarness h(snapshot);
    auto* bar = h.progress("Downloading Big");
    // The widgets found now are kept and compared by address after the poll, which is what tells a
    // page changed in place from one built afresh.
    const auto cancel_id = am::local_action_button_id("org/big", am::LocalModelAction::CancelDownload);
    auto* cancel = h.button(cancel_id);
    ASSERT_NE(bar, nullptr);
    ASSERT_NE(cancel, nullptr);
    // A quarter of a GiB out of one GiB: 268435456 / 1073741824 = 0.25.
    EXPECT_FLOAT_EQ(bar->fraction(), 0.25f);

    snapshot.models.back().phase = {Phase::Downloading{gib / 2, gib}};
    h.poll(snapshot);
    // The same addresses mean the same widgets, so the fraction can be read through the old
    // pointer. It is now 0.5, and the caption counts the same bytes as 0.5 GiB of 1.0 GiB.
    EXPECT_EQ(h.progress("Downloading Big"), bar);
    EXPECT_EQ(h.button(cancel_id), cancel);
    EXPECT_FLOAT_EQ(bar->fraction(), 0.5f);
    EXPECT_TRUE(h.shows("0.5 GiB of 1.0 GiB downloaded \u00b7 safe to leave this page"));

    // An install without a known fraction, so its bar must be indeterminate and the step's text is
    // shown. The page is rebuilt for the new phase: `bar` and `cancel` must not be used after this
    // poll.
    snapshot.models.back().phase = {Phase::Installing{std::nullopt, "Verifying the download"}};
    h.poll(snapshot);
    EXPECT_EQ(h.progress("Downloading Big"), nullptr);
    auto* installing = h.progress("Installing Big");
    ASSERT_NE(installing, nullptr);
    EXPECT_TRUE(installing->is_indeterminate());
    EXPECT_TRUE(h.shows("Verifying the download"));
}

TEST(AgentModelsPane, SetupFollowsTheHardwareAndTheAccelerator)
{
    using S = models::AcceleratorSetupState;
    // A button that cannot be pressed says why beside it.
    struct Case {
        models::HardwareFit fit;
        std::optional<S> accelerator;
        // Carries both expectations: empty means the button is enabled, and a text means it is
        // disabled with that text shown.
        std::optional<std::string_view> why_not;
    };
    // The first two cases vary the hardware with no accelerator setup reported. The others keep an
    // excellent fit, so that the accelerator's state alone decides: only Active leaves the button
    // enabled.
    const Case cases[] = {
        {models::HardwareFit::Good, std::nullopt, std::nullopt},
        {models::HardwareFit::Unsupported, std::nullopt, "This device does not have enough memory to run it."},
        {models::HardwareFit::Excellent, S{S::Active{}}, std::nullopt},
        {models::HardwareFit::Excellent, S{S::Available{}}, "Set up accelerator support first."},
        {models::HardwareFit::Excellent, S{S::Staging{}}, "Available once accelerator support is staged."},
        {models::HardwareFit::Excellent, S{S::RestartRequired{}},
         "Available after a restart finishes accelerator support."},
        {models::HardwareFit::Excellent, S{S::Error{"x"}}, "Accelerator support needs attention first."},
    };
    for (const auto& c : cases) {
        auto snapshot = device();
        snapshot.hardware.fit = c.fit;
        // Without a state in the case, the snapshot keeps no accelerator setup at all, which does
        // not hold setup back.
        if (c.accelerator)
            snapshot.accelerator_setup = models::AcceleratorSetup{"pack", *c.accelerator};
        PaneHarness h(snapshot);
        auto* setup = h.button("agent-models-setup-local");
        ASSERT_NE(setup, nullptr);
        EXPECT_EQ(setup->is_enabled(), !c.why_not) << static_cast<int>(c.fit);
        if (c.why_not) {
            EXPECT_TRUE(h.shows(*c.why_not)) << *c.why_not;
        }
    }
    // Without a recommended package neither setup nor confirm does anything.
    auto snapshot = device();
    // With nothing to recommend, the page holds a disabled button under an id of its own in place
    // of the usual one.
    snapshot.recommendation.reset();
    PaneHarness h(snapshot);
    ASSERT_NE(h.button("agent-models-setup-unavailable"), nullptr);
    EXPECT_FALSE(h.button("agent-models-setup-unavailable")->is_enabled());
}

// The recommended model already on this device, running or not, is not
// offered for setup again; one whose setup failed is.
TEST(AgentModelsPane, ARecommendedModelAlreadySetUpIsNotOfferedAgain)
{
    using Phase = models::LocalModelPhase;
    constexpr std::uint64_t gib = 1073741824;
    struct Case {
        Phase phase;
        std::optional<std::string_view> said; // none: setup is offered
    };
    // Ready gives "already set up" whether or not the model runs, and Downloading and Installing
    // give "being set up". Error is the one phase here that leaves setup on offer, so that the
    // person can try again.
    const Case cases[] = {
        {{Phase::Ready{true, models::LocalModelEndpoint{"http://127.0.0.1:8080", "rec"}}},
         "Recommended is already set up on this device; it is listed below."},
        {{Phase::Ready{false, std::nullopt}}, "Recommended is already set up on this device; it is listed below."},
        {{Phase::Downloading{gib / 4, gib}}, "Recommended is being set up on this device; it is listed below."},
        {{Phase::Installing{std::nullopt, "Verifying the download"}},
         "Recommended is being set up on this device; it is listed below."},
        {{Phase::Error{"The download broke off."}}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.said.value_or("offered"));
        auto snapshot = device();
        // The installed entry is a copy of the recommended package, so both carry the id org/rec
        // and the pane can tell they are the same model.
        snapshot.models.push_back({snapshot.recommendation.value(), c.phase});
        PaneHarness h(snapshot);
        EXPECT_EQ(h.button("agent-models-setup-local") != nullptr, !c.said);
        if (c.said) {
            EXPECT_TRUE(h.shows(*c.said));
            // Looked up by label as well as by id, so the offer cannot remain under another id.
            EXPECT_EQ(h.harness.find_by_label("Set up Recommended on this device"), nullptr);
        }
    }

    // The licence is open when another program sets the model up and starts
    // it (read at the next poll, which a download elsewhere keeps going):
    // the page no longer asks for it.
    auto snapshot = device();
    // This download has nothing to do with the recommended model. It is here to keep the pane
    // polling, without which the later change would go unread.
    snapshot.models.push_back({package("org/big", "Big"), {Phase::Downloading{gib / 4, gib}}});
    PaneHarness h(snapshot);
    ASSERT_TRUE(h.harness.click_id("agent-models-setup-local"));
    h.settle();
    ASSERT_NE(h.button("agent-models-confirm-install"), nullptr);
    // Added only after the licence is open, as a change made by another program would be.
    snapshot.models.push_back({snapshot.recommendation.value(), {Phase::Ready{true, std::nullopt}}});
    h.poll(snapshot);
    EXPECT_EQ(h.button("agent-models-confirm-install"), nullptr);
    EXPECT_EQ(h.button("agent-models-setup-local"), nullptr);
    EXPECT_TRUE(h.shows("Recommended is already set up on this device; it is listed below."));
    // Opening the licence and having it close by itself must send the manager nothing.
    EXPECT_TRUE(h.service->requests().empty());
}

// Goes through the licence twice, cancelling the first time and confirming the second. Only the
// confirmation may reach the service.
TEST(AgentModelsPane, TheLicenceIsShownBeforeTheInstallAndCancelHidesIt)
{
    PaneHarness h;
    ASSERT_TRUE(h.harness.click_id("agent-models-setup-local"));
    h.settle();
    ASSERT_NE(h.button("agent-models-confirm-install"), nullptr);
    ASSERT_TRUE(h.harness.click_id("agent-models-cancel-install"));
    h.settle();
    EXPECT_EQ(h.button("agent-models-confirm-install"), nullptr);
    EXPECT_TRUE(h.service->requests().empty());

    ASSERT_TRUE(h.harness.click_id("agent-models-setup-local"));
    h.settle();
    ASSERT_TRUE(h.harness.click_id("agent-models-confirm-install"));
    h.settle();
    // The whole list is compared, so this also shows that the cancelled round left no request
    // behind and that one press sends one install.
    EXPECT_EQ(h.service->requests(), std::vector<std::string>{"install org/rec"});
}

TEST(AgentModelsPane, ApiKeysStayInWipedMemoryAndTheVault)
{
    // Comes before any use of the provider settings, because it sets up the isolated home that
    // they are loaded from and saved to.
    PaneHarness h;
    auto config = apc::ProviderConfig::load();
    auto profile = apc::ProviderProfile::hosted(apc::ProviderProtocol::OpenAiCompatible);
    profile.endpoint = "https://models.example.org/v1";
    // Kept apart because the ids of this provider's controls end in it, and the key is looked up
    // in the vault under it.
    const std::string id = profile.id;
    config.upsert(profile);
    ASSERT_TRUE(config.save());
    // The pane notices the changed provider file at its next frame.
    h.harness.frame();
    h.settle();
    const std::string secret = "sk-test-do-not-show-4711";
    ASSERT_TRUE(h.harness.click_id("agent-models-api-key-" + id));
    // Typed text goes to the field that the click above has just focused.
    h.harness.type_text(secret);
    h.settle();
    // Checked while the key is still in the field, before it is saved: the tree must not carry the
    // text being typed.
    EXPECT_EQ(h.harness.accessibility_json().find(secret), std::string::npos);
    ASSERT_TRUE(h.harness.click_id("agent-models-set-api-key-" + id));
    h.settle();
    EXPECT_EQ(*h.pane().model().status_line(), "API key saved in the Vesk vault.");
    // Saving must also empty the pane's own buffer, so that the key does not stay there once the
    // vault has it.
    EXPECT_TRUE(h.pane().model().provider_buffers().find(id)->api_key->empty());
    // Reads the vault through a separate KeyStore, not through the pane. Two things are checked
    // next: that the read succeeded, and that it found a key.
    auto stored = vesk_model_gateway::KeyStore(*vesk_model_gateway::default_vault_dir()).api_key(id);
    ASSERT_TRUE(stored && *stored);
    EXPECT_EQ((*stored)->expose(), secret);
    // The page shows that a key exists through the button's wording alone.
    EXPECT_EQ(h.button("agent-models-set-api-key-" + id)->label(), "Replace key");
    // Nothing of it in the pane's document, the tree or the provider file.
    auto keys = h.pane().form().keys(collab_doc::ROOT);
    ASSERT_TRUE(keys);
    // Each key at the document's root must belong to this pane's own prefix. An entry under any
    // other name fails here and is printed.
    for (const auto& key : *keys)
        EXPECT_TRUE(key.starts_with("agent_models.")) << key;
    EXPECT_EQ(h.harness.accessibility_json().find(secret), std::string::npos);
    // The provider file is loaded again and searched as text, so the key would be found in
    // whichever field it had ended up.
    EXPECT_EQ(apc::ProviderConfig::load().to_json().find(secret), std::string::npos);

    ASSERT_TRUE(h.harness.click_id("agent-models-remove-api-key-" + id));
    h.settle();
    EXPECT_EQ(*h.pane().model().status_line(), "API key removed from the Vesk vault.");
    // A lookup that fails counts as "still configured", so an error cannot pass for a removed key.
    EXPECT_FALSE(vesk_model_gateway::secret_configured(id).value_or(true));
}

TEST(AgentModelsPane, SaveDetailsKeepsOnlyAnHttpsEndpointForAHostedProvider)
{
    PaneHarness h;
    auto config = apc::ProviderConfig::load();
    auto profile = apc::ProviderProfile::hosted(apc::ProviderProtocol::Anthropic);
    const std::string id = profile.id;
    config.upsert(profile);
    ASSERT_TRUE(config.save());
    h.harness.frame();
    h.settle();
    // Taken after settling, since the pane has buffers for this provider only once it has read the
    // saved file. The same buffers serve every case below.
    auto* buffers = h.pane().model().provider_buffers().find(id);
    ASSERT_NE(buffers, nullptr);
    struct Case {
        std::string endpoint;
        std::string model;
        std::string_view line;
        std::string_view stored_endpoint;
        std::optional<std::string> default_model;
        std::size_t models;
    };
    // The cases run in order on one provider, each starting from what the last one saved. The two
    // refused endpoints change nothing, so even their model m1 is not stored. Saving m1 twice
    // keeps one model, a blank model name keeps m1 as the default, and m2 becomes the default
    // while m1 stays listed, which makes two.
    const Case cases[] = {
        {"http://models.example.org/v1", "m1",
         "Provider details were not saved: a hosted provider's endpoint must be an https address.",
         "https://api.anthropic.com/v1", std::nullopt, 0},
        {"models.example.org", "m1",
         "Provider details were not saved: a hosted provider's endpoint must be an https address.",
         "https://api.anthropic.com/v1", std::nullopt, 0},
        {"https://models.example.org/v1", "m1", "Provider details saved.", "https://models.example.org/v1", "m1", 1},
        {"https://models.example.org/v1", "m1", "Provider details saved.", "https://models.example.org/v1", "m1", 1},
        {"https://models.example.org/v1", "   ", "Provider details saved.", "https://models.example.org/v1", "m1", 1},
        {"https://models.example.org/v1", "m2", "Provider details saved.", "https://models.example.org/v1", "m2", 2},
    };
    for (const auto& c : cases) {
        // The fields are filled through their buffers instead of by typing, so that each case
        // replaces the whole text left by the one before.
        buffers->endpoint.publish(c.endpoint);
        buffers->model.publish(c.model);
        ASSERT_TRUE(h.harness.click_id("agent-models-save-provider-" + id));
        h.settle();
        EXPECT_EQ(*h.pane().model().status_line(), c.line) << c.endpoint;
        // Loaded afresh for each case, so the checks see what was written to the file and not what
        // the pane holds in memory.
        const auto loaded = apc::ProviderConfig::load();
        const auto* saved = loaded.find(id);
        ASSERT_NE(saved, nullptr);
        EXPECT_EQ(saved->endpoint, c.stored_endpoint) << c.endpoint;
        EXPECT_EQ(saved->default_model, c.default_model) << c.endpoint << " " << c.model;
        EXPECT_EQ(saved->models.size(), c.models) << c.endpoint << " " << c.model;
    }
}

} // namespace
