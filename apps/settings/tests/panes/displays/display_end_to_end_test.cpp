// The Displays pane on the whole road through the application object:
// operations started through the action host are checked, taken by the pane,
// carried out on the settings store and the simulated backlight, and polled
// to their outcome; the staged layout goes through its confirm-or-revert
// countdown.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <thread>

#include "base/read_file.hpp"
#include "forwarding_services.hpp"
#include "pictures.hpp"
#include "actions/operation_encoding.hpp"
#include "os_actions/services.hpp"
#include "panes/displays/arrangement_view.hpp"
#include "panes/displays/display_pane.hpp"
#include "settings_store/hardware/display_transaction.hpp"
#include "settings_store/settings_store.hpp"
#include "sim/machine.hpp"
#include "sim/testing.hpp"
#include "test_support.hpp"
#include "vesk_ui/testing/harness.hpp"
#include "form/form.hpp"
#include "prefs/prefs.hpp"
#include "vesk_ui/widgets/dropdown.hpp"
#include "vesk_ui/widgets/scrollable.hpp"
#include "vesk_ui/widgets/slider.hpp"
#include "vesk_ui/widgets/text.hpp"
#include "sim_backend/services.hpp"

namespace {

namespace hw = settings_store::hardware;
using settings::SettingsApp;
using settings::panes::DisplayPane;
using vesk_ui::PollOutcome;
using vesk_ui::StartOutcome;

constexpr std::uint8_t effect = 1;
constexpr std::string_view display_op = settings::actions::display_operation_id;
constexpr std::string_view staged_text = "Display change staged. Apply it to preview the new configuration.";

class DisplaysEndToEnd : public ::testing::Test {
protected:
    DisplaysEndToEnd()
    {
        auto written = machine->publish_display_snapshot(*hw::display_snapshot_path());
        EXPECT_TRUE(written) << written.error().text;
    }

    // The application over the machine; `factory`, when given, builds the
    // Displays pane (the other sections show a plain line).
    void open(std::function<DisplayPane(SettingsApp&)> factory = {}, double height = 800.0)
    {
        auto options = settings::testing::AppHarness::default_options();
        options.viewport.height = height;
        harness = std::make_unique<vesk_ui::testing::Harness>(
            [this, factory]() -> vesk_ui::WidgetBox {
                auto made = SettingsApp::create_over(machine);
                app = made.get();
                if (factory)
                    app->set_pane_factory_for_testing([this, factory](settings::PaneId section) -> vesk_ui::WidgetBox {
                        if (section == settings::PaneId(4))
                            return vesk_ui::boxed(factory(*app));
                        return vesk_ui::boxed(vesk_ui::Text("Another section"));
                    });
                return made;
            },
            options);
        harness->run_until_settled(20);
    }

    vesk_ui::ActionHost::Started start(std::string_view payload)
    {
        auto started = harness->start_operation(effect, display_op, payload);
        harness->frame();
        return started;
    }

    // Frames until the operation has an outcome; the confirmation window of
    // a store runs on real time, so the guard is real time too.
    PollOutcome finish(vesk_ui::OperationHandle handle)
    {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < limit) {
            auto outcome = harness->poll(handle);
            if (!outcome.is_none())
                return outcome;
            std::this_thread::yield();
            harness->frame();
        }
        return PollOutcome::none();
    }

    // Frames until `done` holds (an answer from a worker or the action host
    // comes when it comes, not after a number of frames), then until the
    // window settles. Answers whether `done` held.
    bool until(const std::function<bool()>& done)
    {
        const bool held = harness->run_until(done, std::chrono::seconds(60));
        harness->run_until_settled(20);
        return held;
    }

    bool staged() { return pane().model().staged().has_value(); }

    bool shows(std::string_view text, bool prefix = false)
    {
        auto texts = harness->find_by_type("Text");
        return std::any_of(texts.begin(), texts.end(), [&](auto* widget) {
            const auto& shown = dynamic_cast<vesk_ui::Text*>(widget)->text;
            return prefix ? shown.starts_with(text) : shown == text;
        });
    }

    const DisplayPane& pane()
    {
        auto found = harness->find_by_type("DisplayPane");
        EXPECT_FALSE(found.empty());
        return *dynamic_cast<const DisplayPane*>(found.front());
    }

    static bool started(const vesk_ui::ActionHost::Started& s)
    {
        return std::holds_alternative<StartOutcome::Started>(s.outcome.value);
    }

    settings::testing::IsolatedHome home;
    std::shared_ptr<sim::Machine> machine = sim::testing::machine_from(sim::Machine::seed_text());
    os_actions::Services services = sim_backend::services_over(machine);
    SettingsApp* app = nullptr;
    std::unique_ptr<vesk_ui::testing::Harness> harness;
};

TEST_F(DisplaysEndToEnd, AppliedLayoutCountsDownAndKeepKeepsIt)
{
    open();
    auto stage = start(R"({"SetOutputScale":{"connector":"DP-3","label":"150%"}})");
    ASSERT_TRUE(started(stage));
    ASSERT_EQ(finish(stage.handle), PollOutcome::completed(stage.handle, std::string(staged_text)));
    harness->run_until_settled(20);
    EXPECT_EQ(app->current_pane(), settings::PaneId(4));
    EXPECT_TRUE(shows("The layout is staged, not active.", true));

    auto apply = start(R"("Apply")");
    ASSERT_TRUE(started(apply));
    EXPECT_TRUE(until([&] { return shows("Every display should be visible. Restoring the previous layout in ", true); }));
    EXPECT_TRUE(harness->poll(apply.handle).is_none());

    // Anything else still waits its turn.
    auto other = start(R"({"SetNightLight":{"enabled":true}})");
    ASSERT_TRUE(std::holds_alternative<StartOutcome::Failed>(other.outcome.value));

    // Keep is admitted while Apply waits, and both end with the change.
    auto keep = start(R"("Confirm")");
    ASSERT_TRUE(started(keep));
    EXPECT_EQ(finish(keep.handle), PollOutcome::completed(keep.handle, "Display changes kept."));
    EXPECT_EQ(finish(apply.handle), PollOutcome::completed(apply.handle, "Display changes kept."));

    const auto in_force = hw::DisplayConfig::load();
    ASSERT_NE(in_force.find("DP-3"), nullptr);
    EXPECT_DOUBLE_EQ(in_force.find("DP-3")->scale, 1.5);
    EXPECT_EQ(pane().model().layout(), in_force);
    EXPECT_EQ(hw::DisplayTransaction::load()->state, hw::transaction_state::Kept);

    // The way is free for the next operation.
    auto next = start(R"({"SetNightLight":{"enabled":true}})");
    ASSERT_TRUE(started(next));
    EXPECT_EQ(finish(next.handle), PollOutcome::completed(next.handle, "Night Light turned on."));
}

// Another program changes the layout file after the page staged a change:
// applying makes only the staged change, on the file as it then stands, so
// the other program's scale and members stay, and what is kept is what the
// file holds.
TEST_F(DisplaysEndToEnd, AChangeMadeElsewhereAfterStagingIsKeptByApply)
{
    open();
    auto stage = start(R"({"SetOutputScale":{"connector":"DP-3","label":"150%"}})");
    ASSERT_EQ(finish(stage.handle), PollOutcome::completed(stage.handle, std::string(staged_text)));

    const auto file = *hw::DisplayConfig::path();
    {
        std::ofstream(file) << R"({"zz.other.program": 1, "outputs": {"eDP-1": {"x": 0, "y": 0, "primary": true,
            "scale": 1.25, "zz.newer": "x"}}})";
    }

    auto apply = start(R"("Apply")");
    ASSERT_TRUE(started(apply));
    EXPECT_TRUE(until([&] { return shows("Every display should be visible. Restoring the previous layout in ", true); }));
    auto keep = start(R"("Confirm")");
    ASSERT_TRUE(started(keep));
    EXPECT_EQ(finish(keep.handle), PollOutcome::completed(keep.handle, "Display changes kept."));
    EXPECT_EQ(finish(apply.handle), PollOutcome::completed(apply.handle, "Display changes kept."));

    const auto in_force = hw::DisplayConfig::load();
    ASSERT_NE(in_force.find("DP-3"), nullptr);
    ASSERT_NE(in_force.find("eDP-1"), nullptr);
    EXPECT_DOUBLE_EQ(in_force.find("DP-3")->scale, 1.5);
    EXPECT_DOUBLE_EQ(in_force.find("eDP-1")->scale, 1.25);
    const auto text = vesk::read_file(file).value_or("");
    EXPECT_NE(text.find("zz.other.program"), std::string::npos) << text;
    EXPECT_NE(text.find("zz.newer"), std::string::npos) << text;
}

// A caller that stops waiting for a change to be kept has it taken back at
// once, not when the countdown ends, and hears that it was cancelled.
TEST_F(DisplaysEndToEnd, CancellingAChangeThatWaitsToBeKeptRevertsItAtOnce)
{
    open();
    const auto before = hw::DisplayConfig::load();
    auto stage = start(R"({"SetOutputScale":{"connector":"DP-3","label":"150%"}})");
    ASSERT_EQ(finish(stage.handle), PollOutcome::completed(stage.handle, std::string(staged_text)));
    auto apply = start(R"("Apply")");
    ASSERT_TRUE(started(apply));
    ASSERT_TRUE(until([&] { return shows("Every display should be visible. Restoring the previous layout in ", true); }));
    ASSERT_TRUE(harness->poll(apply.handle, true).is_none());
    EXPECT_EQ(finish(apply.handle),
              PollOutcome::cancelled(apply.handle, "Display change cancelled; the previous layout is back."));
    EXPECT_EQ(hw::DisplayTransaction::load()->state, hw::transaction_state::Reverted);
    EXPECT_EQ(hw::DisplayConfig::load(), before);
    EXPECT_FALSE(app->operation_executor().operation_running());
}

// The built-in display and the studio monitor list no mode in common, so
// one cannot mirror the other. The catalogue does not offer it; asked for
// anyway, it is refused and the form goes back to the layout in force, so
// the refused mirror does not come back with every later change.
TEST_F(DisplaysEndToEnd, ARefusedMirrorLeavesTheFormAsTheLayoutInForce)
{
    open();
    auto chosen = harness->start_action("settings.display-output:eDP-1", "mirror",
                                        vesk_actions::ActionArgs().with("choice", "Mirror Studio Monitor 27"));
    ASSERT_FALSE(chosen.has_value());
    EXPECT_NE(chosen.error().text.find("Mirror Studio Monitor 27"), std::string::npos) << chosen.error().text;

    auto mirror = start(R"({"SetMirror":{"connector":"eDP-1","label":"Mirror Studio Monitor 27"}})");
    const auto refusal = settings::testing::refusal_of(*harness, mirror);
    EXPECT_EQ(refusal, "This display layout cannot be used: Built-in display cannot mirror Studio Monitor 27: the "
                       "two have no resolution in common.");
    harness->run_until_settled(20);
    const auto& form = pane().form();
    EXPECT_EQ(settings::form::read_string(form, {}, "display.output.eDP-1.mirror"), "Extend workspace");
    EXPECT_EQ(settings::form::read_string(form, {}, "display.output.eDP-1.position"), "Automatic");
    EXPECT_FALSE(pane().model().staged());

    // The next changes are judged on their own.
    auto scale = start(R"({"SetOutputScale":{"connector":"DP-3","label":"150%"}})");
    ASSERT_TRUE(started(scale));
    EXPECT_EQ(finish(scale.handle), PollOutcome::completed(scale.handle, std::string(staged_text)));
    auto place = start(R"({"SetPosition":{"connector":"eDP-1","label":"Right of Studio Monitor 27"}})");
    ASSERT_TRUE(started(place));
    EXPECT_EQ(finish(place.handle), PollOutcome::completed(place.handle, std::string(staged_text)));
    ASSERT_TRUE(pane().model().staged());
    const auto* built_in = pane().model().staged()->find("eDP-1");
    ASSERT_NE(built_in, nullptr);
    EXPECT_FALSE(built_in->mirror_target);
    EXPECT_GT(built_in->x, pane().model().staged()->find("DP-3")->x);

    // A refusal on top of a staged change leaves the staged layout as it was.
    auto beside_itself = start(R"({"SetMirror":{"connector":"DP-3","label":"Mirror Built-in display"}})");
    EXPECT_TRUE(settings::testing::refusal_of(*harness, beside_itself).has_value());
    auto keep_going = start(R"({"SetOutputScale":{"connector":"DP-3","label":"100%"}})");
    ASSERT_TRUE(started(keep_going));
    EXPECT_EQ(finish(keep_going.handle), PollOutcome::completed(keep_going.handle, std::string(staged_text)));
    EXPECT_FALSE(pane().model().staged()->find("DP-3")->mirror_target);
}

TEST_F(DisplaysEndToEnd, DoingNothingRevertsAfterTheStoresWindow)
{
    open([this](SettingsApp& application) {
        auto env = settings::panes::display::DisplayEnvironment::live(&services);
        hw::TransactionStore::Options options;
        options.dir = *settings_store::config_root();
        options.window = std::chrono::milliseconds(150);
        env.store = std::make_shared<hw::TransactionStore>(std::move(options));
        return DisplayPane::over(std::move(env))
            .with_command_cell(application.device_local_command_cell())
            .with_status_cell(application.status_cell());
    });
    auto stage = start(R"({"SetTransformLabel":{"connector":"DP-3","label":"Portrait right"}})");
    ASSERT_EQ(finish(stage.handle), PollOutcome::completed(stage.handle, std::string(staged_text)));
    auto apply = start(R"("Apply")");
    ASSERT_TRUE(started(apply));
    EXPECT_EQ(finish(apply.handle), PollOutcome::completed(apply.handle, "Display changes reverted."));
    harness->run_until_settled(20);
    const auto* monitor = pane().model().layout().find("DP-3");
    EXPECT_TRUE(monitor == nullptr || monitor->transform == hw::OutputTransform::Normal);
    EXPECT_FALSE(pane().model().staged());
    EXPECT_TRUE(shows("No unapplied display changes."));
}

// Outputs the stored layout does not name sit side by side, as the
// compositor has them: drawn so, and stored so by the next applied change,
// also after a revert has emptied the stored layout.
TEST_F(DisplaysEndToEnd, OutputsWithoutAStoredPlaceSitSideBySide)
{
    open();
    ASSERT_TRUE(harness->start_action("settings.section:displays", "open").has_value());
    harness->run_until_settled(20);
    const auto no_overlap = [this](std::string_view when) {
        SCOPED_TRACE(when);
        auto views = harness->find_by_type("ArrangementView");
        ASSERT_EQ(views.size(), 1u);
        const auto& tiles = dynamic_cast<settings::panes::display::ArrangementView*>(views.front())->tiles();
        ASSERT_EQ(tiles.size(), 2u);
        for (std::size_t a = 0; a < tiles.size(); ++a)
            for (std::size_t b = a + 1; b < tiles.size(); ++b) {
                const bool apart = tiles[a].x + tiles[a].width <= tiles[b].x ||
                                   tiles[b].x + tiles[b].width <= tiles[a].x ||
                                   tiles[a].y + tiles[a].height <= tiles[b].y ||
                                   tiles[b].y + tiles[b].height <= tiles[a].y;
                EXPECT_TRUE(apart) << tiles[a].label << " overlaps " << tiles[b].label;
            }
    };
    no_overlap("seeded");

    // Apply a change and revert it: the stored layout is empty again.
    auto stage = start(R"({"SetOutputScale":{"connector":"DP-3","label":"150%"}})");
    ASSERT_EQ(finish(stage.handle), PollOutcome::completed(stage.handle, std::string(staged_text)));
    auto apply = start(R"("Apply")");
    ASSERT_TRUE(started(apply));
    auto revert = start(R"("Revert")");
    ASSERT_TRUE(started(revert));
    EXPECT_EQ(finish(revert.handle), PollOutcome::completed(revert.handle, "Display changes reverted."));
    EXPECT_EQ(finish(apply.handle), PollOutcome::completed(apply.handle, "Display changes reverted."));
    EXPECT_TRUE(hw::DisplayConfig::load().outputs.empty());
    harness->run_until_settled(20);
    no_overlap("after the revert");

    stage = start(R"({"SetOutputScale":{"connector":"DP-3","label":"200%"}})");
    ASSERT_EQ(finish(stage.handle), PollOutcome::completed(stage.handle, std::string(staged_text)));
    apply = start(R"("Apply")");
    ASSERT_TRUE(started(apply));
    auto keep = start(R"("Confirm")");
    ASSERT_TRUE(started(keep));
    EXPECT_EQ(finish(keep.handle), PollOutcome::completed(keep.handle, "Display changes kept."));
    EXPECT_EQ(finish(apply.handle), PollOutcome::completed(apply.handle, "Display changes kept."));

    // The built-in display (2256 wide at 100 %) first, the monitor beside it.
    const auto stored = hw::DisplayConfig::load();
    const auto* built_in = stored.find("eDP-1");
    const auto* monitor = stored.find("DP-3");
    ASSERT_NE(built_in, nullptr);
    ASSERT_NE(monitor, nullptr);
    EXPECT_EQ(std::pair(built_in->x, built_in->y), std::pair(0, 0));
    EXPECT_EQ(std::pair(monitor->x, monitor->y), std::pair(2256, 0));
    EXPECT_TRUE(built_in->primary);
    EXPECT_FALSE(monitor->primary);
    EXPECT_DOUBLE_EQ(monitor->scale, 2.0);
    EXPECT_FALSE(monitor->mirror_target);
    harness->run_until_settled(20);
    no_overlap("after the kept change");
}

TEST_F(DisplaysEndToEnd, AChangeLeftByAKilledApplicationIsRevertedAtTheNextStart)
{
    {
        // A previous run applied a layout and died during its countdown.
        hw::TransactionStore::Options options;
        options.dir = *settings_store::config_root();
        options.now_ms = [] { return hw::unix_ms() - 60'000; };
        hw::TransactionStore previous_run(std::move(options));
        hw::DisplayConfig layout;
        layout.outputs["eDP-1"].primary = true;
        layout.outputs["DP-3"].scale = 2.0;
        layout.outputs["DP-3"].x = 2256;
        auto requested = previous_run.request(layout);
        ASSERT_TRUE(requested);
        ASSERT_EQ(requested->state, hw::transaction_state::AwaitingConfirmation) << requested->message.value_or("");
        ASSERT_DOUBLE_EQ(hw::DisplayConfig::load_at(previous_run.layout_path())->find("DP-3")->scale, 2.0);
    }
    open();
    // An unrelated operation waits for the pane that sees the old change end.
    auto night = start(R"({"SetNightLight":{"enabled":true}})");
    ASSERT_TRUE(started(night));
    EXPECT_EQ(finish(night.handle), PollOutcome::completed(night.handle, "Night Light turned on."));
    auto transaction = hw::DisplayTransaction::load();
    ASSERT_TRUE(transaction);
    EXPECT_EQ(transaction->state, hw::transaction_state::Reverted);
    // The layout from before the change: nothing stored, so the monitor sits
    // where the compositor puts it, at its own size beside the built-in one.
    EXPECT_TRUE(hw::DisplayConfig::load().outputs.empty());
    const auto* monitor = pane().model().layout().find("DP-3");
    ASSERT_NE(monitor, nullptr);
    EXPECT_DOUBLE_EQ(monitor->scale, 1.0);
    EXPECT_EQ(monitor->x, 2256);
}

TEST_F(DisplaysEndToEnd, BadRequestsAreRefusedAndChangeNothing)
{
    open();
    const struct {
        std::string payload;
        std::string refusal;
    } cases[] = {
        {R"({"SetBrightness":{"value":1.5}})", "display brightness must be between 0 and 1"},
        {R"({"SetScale":{"label":"130%"}})", "unsupported display scale"},
        {R"({"SetEnabled":{"connector":"HDMI-A-9","enabled":false}})", "display output is no longer available"},
        {R"({"SetModeLabel":{"connector":"DP-3","label":"640 × 480 @ 60 Hz"}})",
         "display mode is no longer supported by that output"},
        {R"({"SetColorProfile":{"connector":"DP-3","profile":"../../etc/passwd"}})",
         "colour profile is no longer available for that output"},
        {R"({"SetNightLightTemperature":{"label":"Hot"}})", "unsupported Night Light warmth"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.payload);
        // A request about one output is checked against the live outputs
        // off the interface thread: its refusal comes with the poll.
        EXPECT_EQ(settings::testing::refusal_of(*harness, start(c.payload)), c.refusal);
        EXPECT_FALSE(app->operation_executor().operation_running());
    }
    auto malformed = start(R"({"SetBrightness":{"value":"bright"}})");
    EXPECT_TRUE(std::holds_alternative<StartOutcome::Failed>(malformed.outcome.value));
    EXPECT_FALSE(hw::DisplayTransaction::load());
    EXPECT_FALSE(std::filesystem::exists(*settings_store::config_root() / "settings.json"));
    EXPECT_FLOAT_EQ(services.display->get_brightness().value(), 0.72f);
}

// Applies brightness only when the test lets it, so the frames in between
// show the window going on while the worker is busy.
class GatedDispatcher final : public settings::testing::ForwardingDispatcher {
public:
    explicit GatedDispatcher(std::shared_ptr<os_actions::Dispatcher> inner) : ForwardingDispatcher(std::move(inner)) {}
    vesk::Status set_brightness(float percent) override
    {
        std::unique_lock lock(mutex_);
        waiting_ = true;
        changed_.notify_all();
        changed_.wait(lock, [&] { return open_; });
        return inner_->set_brightness(percent);
    }
    bool wait_until_called()
    {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(20), [&] { return waiting_; });
    }
    void open()
    {
        std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool waiting_ = false;
    bool open_ = false;
};

TEST_F(DisplaysEndToEnd, BrightnessFromTheSliderGoesThroughTheWorkerWhileFramesGoOn)
{
    auto gate = std::make_shared<GatedDispatcher>(services.dispatcher);
    open([this, gate](SettingsApp& application) {
        auto env = settings::panes::display::DisplayEnvironment::live(&services);
        env.dispatcher = gate;
        return DisplayPane::over(std::move(env))
            .with_command_cell(application.device_local_command_cell())
            .with_status_cell(application.status_cell());
    });
    // Open the section through the catalogue's own request.
    auto open_displays = start(R"({"SetNightLight":{"enabled":false}})");
    ASSERT_EQ(finish(open_displays.handle), PollOutcome::completed(open_displays.handle, "Night Light is already off."));
    harness->run_until_settled(20);

    auto* slider = dynamic_cast<vesk_ui::Slider*>(harness->find_by_id("display.brightness"));
    ASSERT_NE(slider, nullptr);
    const auto track = slider->get_rect();
    harness->click_at(vesk_ui::Point{track.left + 4.0, (track.top + track.bottom) / 2.0});
    ASSERT_TRUE(gate->wait_until_called());

    // The worker is busy; frames keep coming and the pane keeps answering.
    const auto before = harness->now();
    for (int i = 0; i < 10; ++i)
        harness->frame();
    EXPECT_GT(harness->now(), before);
    EXPECT_TRUE(pane().model().brightness_in_flight());

    gate->open();
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (pane().model().brightness_in_flight() && std::chrono::steady_clock::now() < limit) {
        std::this_thread::yield();
        harness->frame();
    }
    harness->run_until_settled(20);
    const float applied = services.display->get_brightness().value();
    EXPECT_LT(applied, 0.2f);
    EXPECT_FLOAT_EQ(pane().model().current_brightness().value_or(-1.0f), applied);
    EXPECT_TRUE(shows("Brightness set to ", true));
    EXPECT_EQ(app->status_cell().get(), settings::OperationStatus::idle());
}

// A backlight that cannot be read: the slider shows no level and stays
// disabled, the pane says why, and a request from the action host fails
// with that sentence.
TEST_F(DisplaysEndToEnd, ABacklightThatCannotBeReadIsShownAsUnavailable)
{
    machine->fail_call("display.get_brightness", "The backlight reports no brightness");
    open();
    auto open_displays = start(R"({"SetNightLight":{"enabled":false}})");
    ASSERT_EQ(finish(open_displays.handle), PollOutcome::completed(open_displays.handle, "Night Light is already off."));
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (pane().model().probing() && std::chrono::steady_clock::now() < limit) {
        std::this_thread::yield();
        harness->frame();
    }
    harness->run_until_settled(20);

    EXPECT_EQ(harness->find_by_id("display.brightness"), nullptr) << "a level nobody read is shown";
    EXPECT_NE(harness->find_by_id("display.brightness.unknown"), nullptr);
    EXPECT_TRUE(shows("Brightness is unavailable on this device."));

    auto request = start(R"({"SetBrightness":{"value":0.5}})");
    ASSERT_TRUE(started(request));
    EXPECT_EQ(finish(request.handle), PollOutcome::failed(request.handle, "device_local_operation_failed",
                                                          "Brightness is unavailable on this device."));
    machine->clear_faults();
    EXPECT_FLOAT_EQ(services.display->get_brightness().value(), 0.72f);
}

TEST_F(DisplaysEndToEnd, ControlsStageApplyAndKeepByClicks)
{
    // Tall enough that every card is in view.
    open({}, 2400.0);
    auto opened = start(R"({"SetNightLight":{"enabled":false}})");
    ASSERT_FALSE(finish(opened.handle).is_none());
    harness->run_until_settled(20);

    auto* rotation = dynamic_cast<vesk_ui::Dropdown*>(harness->find_by_id("display.output.DP-3.transform"));
    ASSERT_NE(rotation, nullptr);
    ASSERT_TRUE(rotation->select(1)); // "Portrait right"
    ASSERT_TRUE(until([&] { return staged(); }));
    EXPECT_EQ(pane().model().staged()->find("DP-3")->transform, hw::OutputTransform::Rotate90);
    EXPECT_TRUE(shows("Display change staged. Apply it to preview the new configuration."));

    // Apply and keep each end on a worker; wait for what the pane says, not
    // for a number of frames, which a busy machine can outrun.
    const auto wait_for = [&](std::string_view text, bool prefix) {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!shows(text, prefix) && std::chrono::steady_clock::now() < limit) {
            std::this_thread::yield();
            harness->frame();
        }
        harness->run_until_settled(20);
        return shows(text, prefix);
    };
    ASSERT_TRUE(harness->click_id("settings.display.apply"));
    ASSERT_TRUE(wait_for("Every display should be visible. Restoring the previous layout in ", true));

    ASSERT_TRUE(harness->click_id("settings.display.keep"));
    ASSERT_TRUE(wait_for("Display changes kept.", false));
    const auto transaction = hw::DisplayTransaction::load();
    ASSERT_TRUE(transaction);
    EXPECT_EQ(transaction->state, hw::transaction_state::Kept);
    const auto* kept = hw::DisplayConfig::load().find("DP-3");
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->transform, hw::OutputTransform::Rotate90);
    EXPECT_TRUE(shows("Display changes kept."));
    EXPECT_TRUE(shows("No unapplied display changes."));
}

// Wherever the person changes a scale, the change card's Apply, which the
// message names, comes into view: the page scrolls the least that shows it
// whole, not at all where it shows already; nothing on the page moves in
// it, and nothing covers the scale.
TEST_F(DisplaysEndToEnd, AStagedChangeBringsApplyIntoViewAndMovesNothingInThePage)
{
    open({}, 800.0);
    auto opened = start(R"({"SetNightLight":{"enabled":false}})");
    ASSERT_FALSE(finish(opened.handle).is_none());
    harness->run_until_settled(20);
    vesk_ui::Scrollable* page = nullptr;
    for (auto* widget : harness->find_by_type("Scrollable"))
        if (widget->get_rect().width() > 500.0)
            page = dynamic_cast<vesk_ui::Scrollable*>(widget);
    ASSERT_NE(page, nullptr);
    const auto whole_in_view = [&](const vesk_ui::Rect& r) {
        return r.top >= page->get_rect().top - 0.25 && r.bottom <= page->get_rect().bottom + 0.25;
    };
    for (double at : {0.0, 0.4, 1.0}) {
        SCOPED_TRACE(at);
        auto* scale = dynamic_cast<vesk_ui::Dropdown*>(harness->find_by_id("display.output.eDP-1.scale"));
        ASSERT_NE(scale, nullptr);
        page->scroll_to(page->max_offset() * at);
        harness->run_until_settled(20);
        const double offset = page->offset();
        const auto used = scale->get_rect();
        auto* apply = harness->find_by_id("settings.display.apply");
        ASSERT_NE(apply, nullptr);
        const auto apply_before = apply->get_rect();
        ASSERT_TRUE(scale->select(at == 0.4 ? 2 : 1));
        // The choice goes through the action host and comes back to the
        // page as its operation: wait for the layout it stages.
        ASSERT_TRUE(until([&] { return staged(); }));
        apply = harness->find_by_id("settings.display.apply");
        ASSERT_TRUE(until([&] {
            apply = harness->find_by_id("settings.display.apply");
            return apply != nullptr && whole_in_view(apply->get_rect());
        })) << "Apply is not in view";
        harness->run_until_settled(20);
        const double scrolled = page->offset() - offset;
        if (whole_in_view(apply_before))
            EXPECT_NEAR(scrolled, 0.0, 0.5) << "the page scrolled though Apply showed";
        else
            EXPECT_LE(std::abs(scrolled), std::max(apply_before.bottom - page->get_rect().bottom,
                                                   page->get_rect().top - apply_before.top) +
                                              8.5)
                << "the page scrolled further than showing Apply needs";
        scale = dynamic_cast<vesk_ui::Dropdown*>(harness->find_by_id("display.output.eDP-1.scale"));
        ASSERT_NE(scale, nullptr);
        const auto moved_by = [&](vesk_ui::Rect r) {
            r.top += scrolled;
            r.bottom += scrolled;
            return r;
        };
        EXPECT_EQ(moved_by(scale->get_rect()), used) << "the scale moved in the page";
        apply = harness->find_by_id("settings.display.apply");
        ASSERT_NE(apply, nullptr);
        EXPECT_EQ(moved_by(apply->get_rect()), apply_before) << "Apply moved in the page";
        EXPECT_TRUE(apply->is_enabled());
        // Nothing drawn over the scale where it shows: the widgets at its
        // centre lead to the scale.
        if (page->get_rect().contains(scale->get_rect().center())) {
            const auto path = harness->runtime().hit_path(scale->get_rect().center());
            EXPECT_TRUE(std::ranges::find(path, static_cast<vesk_ui::Widget*>(scale)) != path.end())
                << "something covers the scale";
        }
    }
}

TEST_F(DisplaysEndToEnd, NightLightToggleStoresThePreference)
{
    open();
    auto opened = start(R"({"SetNightLight":{"enabled":false}})");
    ASSERT_FALSE(finish(opened.handle).is_none());
    harness->run_until_settled(20);
    ASSERT_TRUE(harness->click_id("display.night_light"));
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!shows("Night Light turned on.") && std::chrono::steady_clock::now() < limit)
        harness->frame();
    EXPECT_TRUE(settings::prefs::load().display.night_light);
    EXPECT_TRUE(shows("Night Light turned on."));
}

// A switch or choice on the page changes the value through its own
// operation: the banner and that operation's outcome both tell the change
// made, never that the value was so already. A request through the action
// host for the value now in force still ends at once, saying so.
TEST_F(DisplaysEndToEnd, AControlOnThePageReportsTheChangeItMade)
{
    struct Case {
        std::string_view id;
        std::optional<std::size_t> choice; // a dropdown's option, else a click
        std::string operation;
        std::string_view changed;
        std::string_view in_force;
    };
    const Case cases[] = {
        {"display.night_light", std::nullopt, R"({"SetNightLight":{"enabled":true}})", "Night Light turned on.",
         "Night Light is already on."},
        {"display.auto_brightness", std::nullopt, R"({"SetAutoBrightness":{"enabled":true}})",
         "Automatic brightness enabled.", "Automatic brightness is already on."},
        {"display.night_light_temperature", 2, R"({"SetNightLightTemperature":{"label":"Very warm \u00b7 2800 K"}})",
         "Night Light warmth set to Very warm \u00b7 2800 K.", "Night Light warmth is already Very warm \u00b7 2800 K."},
    };
    open({}, 2400.0);
    auto opened = start(R"({"SetNightLight":{"enabled":false}})");
    ASSERT_FALSE(finish(opened.handle).is_none());
    harness->run_until_settled(20);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        auto* control = harness->find_by_id(c.id);
        ASSERT_NE(control, nullptr);
        ASSERT_TRUE(harness->action_host().running().empty());
        if (c.choice) {
            auto* dropdown = dynamic_cast<vesk_ui::Dropdown*>(control);
            ASSERT_NE(dropdown, nullptr);
            ASSERT_TRUE(dropdown->select(*c.choice));
        } else {
            ASSERT_TRUE(harness->click(*control));
        }
        // The control raised its operation; the change is told once it ends.
        const auto& running = harness->action_host().running();
        ASSERT_TRUE(harness->run_until([&] { return running.size() == 1; }));
        ASSERT_TRUE(harness->run_until([&] { return running.empty(); }));
        EXPECT_EQ(pane().model().status_line(), std::optional<std::string>(c.changed));
        harness->run_until_settled(20);
        EXPECT_TRUE(shows(c.changed));
        EXPECT_FALSE(shows(c.in_force));

        auto again = start(c.operation);
        ASSERT_TRUE(started(again));
        EXPECT_EQ(finish(again.handle), PollOutcome::completed(again.handle, std::string(c.in_force)));
        harness->run_until_settled(20);
        EXPECT_TRUE(shows(c.in_force));
    }
    const auto stored = settings::prefs::load().display;
    EXPECT_TRUE(stored.night_light);
    EXPECT_TRUE(stored.auto_brightness);
    EXPECT_EQ(stored.night_light_temperature, 2800u);
}

// docs/panes/displays.png: two outputs, the monitor upright at 150 %.
TEST_F(DisplaysEndToEnd, Picture)
{
    VESK_SKIP_UNLESS_WRITING_PICTURES();
    const auto picture =
        settings::testing::pane_pictures("displays", settings::testing::PictureSet::Light, 2000.0).front();
    {
        // The monitor stands upright at 150% to the right of the panel.
        hw::DisplayConfig layout;
        layout.outputs["eDP-1"].primary = true;
        auto& monitor = layout.outputs["DP-3"];
        monitor.transform = hw::OutputTransform::Rotate90;
        monitor.scale = 1.5;
        monitor.x = 2256;
        auto requested = hw::DisplayTransaction::request(layout);
        ASSERT_TRUE(requested);
        ASSERT_TRUE(hw::DisplayTransaction::request_confirmation(*requested));
    }
    harness = std::make_unique<vesk_ui::testing::Harness>(
        [this]() -> vesk_ui::WidgetBox {
            auto made = SettingsApp::create_over(machine);
            app = made.get();
            return made;
        },
        picture.options());
    (void)app->selection_cell().publish(4);
    harness->run_until_settled(40);
    // The probe's brightness arrives on its own thread.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (pane().model().probing() && std::chrono::steady_clock::now() < limit)
        harness->frame();
    harness->run_until_settled(40);
    picture.write(*harness);
}

TEST_F(DisplaysEndToEnd, ControlsHaveReadableNamesAndRoles)
{
    open();
    auto start_night = start(R"({"SetNightLight":{"enabled":false}})");
    ASSERT_FALSE(finish(start_night.handle).is_none());
    harness->run_until_settled(20);
    const std::string dump = harness->accessibility_json();
    for (std::string_view expected : {"Brightness", "Night light", "Night light warmth", "Use this display",
                                      "Primary display", "Rotation", "Display arrangement", "Position"})
        EXPECT_NE(dump.find(expected), std::string::npos) << expected;
}

} // namespace
