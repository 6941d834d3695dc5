/*
 * Sets up the surroundings that the settings tests run in and gives them helpers to drive the
 * application and put its answers into words. Before any test runs, PATH is fenced off and the
 * font set-up is waited for. A test then builds a home and a simulated machine, both of which work
 * through process-wide environment variables, so they must exist before the application that reads
 * them. The harness types build the application through a factory that also hands out a plain
 * pointer to it. The helpers start or poll operations, run frames until things settle, and search
 * the widget tree for what is shown.
 */
#include "test_support.hpp"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>

#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>

#include "lib.hpp"
#include "os_actions/services.hpp"
#include "base/panic.hpp"
#include "sim/machine_mode.hpp"
#include "sim_backend/services.hpp"
#include "vesk_ui/widgets/scrollable.hpp"
#include "vesk_ui/widgets/text.hpp"
#include "widgets/message_strip.hpp"

namespace settings::testing {

namespace {

// The application under test finds no program of the host's by name: PATH
// starts fenced off from the host, as the simulated machine leaves it when
// it cannot be prepared, so a program the product starts is missing unless
// the test hands it a stand-in (StandInMachine) or the tools of a peer it
// started (vesk::testing::PeerTools). Set before the font set-up below,
// which reads the environment on a thread of its own.
const bool host_programs_fenced = [] {
    // Constants in one file are initialised in the order they are defined, so this runs before
    // font_setup_done; swapping the two would change the environment while the font thread may be
    // reading it.
    return ::setenv("PATH", (std::filesystem::path(sim::fenced_system_root) / "usr" / "bin").c_str(), 1) == 0;
}();

// The text stack reads its font configuration on a thread of its own, which
// reads the environment; tests change the environment (IsolatedHome and
// friends), and a change during that read crashes. Waiting here, before any
// test runs, leaves nothing reading the environment behind the tests' back.
const bool font_setup_done = [] {
    PangoFontMap* map = pango_cairo_font_map_get_default();
    // Asking for the configuration is what makes this thread wait for the font thread to finish. A
    // default map that is not built on fontconfig has none to ask for, hence the check.
    if (PANGO_IS_FC_FONT_MAP(map))
        (void)pango_fc_font_map_get_config(PANGO_FC_FONT_MAP(map));
    return true;
}();

} // namespace

// dir_ is declared first, so its folder exists when the four paths are built from it. Destruction
// runs the other way round: the variables are put back before the folder object goes.
IsolatedHome::IsolatedHome()
    : config_("XDG_CONFIG_HOME", (dir_.path() / "config").string()),
      state_("XDG_STATE_HOME", (dir_.path() / "state").string()),
      data_("XDG_DATA_HOME", (dir_.path() / "data").string()),
      cache_("XDG_CACHE_HOME", (dir_.path() / "cache").string())
{
}

IsolatedHome::~IsolatedHome() = default;

namespace {

std::shared_ptr<sim::Machine> machine_with_stand_ins(const std::string& state_text,
                                                     const std::filesystem::path& state_file,
                                                     const std::filesystem::path& root)
{
    auto machine = sim::testing::machine_in_file(state_text, state_file);
    auto tool = sim::stand_in_tool();
    if (!tool || !sim::install_stand_ins(root, *tool) || !machine->publish_system_root(root))
        vesk::panic("the simulated machine's stand-ins could not be set up for a test");
    return machine;
}

} // namespace

// The initialisers follow the declaration order: the paths first, then the machine written from
// them, and the two variables last, so they point at a machine that is already set up. PATH is set
// in the body because it is not restored to its old value afterwards.
StandInMachine::StandInMachine(const std::string& state_text)
    : state_file_(dir_.path() / "sim-machine.json"), root_(dir_.path() / "sim-root"),
      machine_(machine_with_stand_ins(state_text, state_file_, root_)), state_("VESK_SIM_STATE", state_file_.string()),
      system_root_("VESK_SYSTEM_ROOT", root_.string())
{
    ::setenv("PATH", (root_ / "usr" / "bin").c_str(), 1);
}

// root_ is derived from the member, not the parameter, which has been moved from by then. With a
// state file /tmp/a/state.json the system root is /tmp/a/sim-root.
StandInMachine::StandInMachine(const std::string& state_text, std::filesystem::path state_file)
    : state_file_(std::move(state_file)), root_(state_file_.parent_path() / "sim-root"),
      machine_(machine_with_stand_ins(state_text, state_file_, root_)), state_("VESK_SIM_STATE", state_file_.string()),
      system_root_("VESK_SYSTEM_ROOT", root_.string())
{
    ::setenv("PATH", (root_ / "usr" / "bin").c_str(), 1);
}

StandInMachine::~StandInMachine()
{
    ::setenv("PATH", (std::filesystem::path(sim::fenced_system_root) / "usr" / "bin").c_str(), 1);
}

std::shared_ptr<const os_actions::Services> seed_services()
{
    return std::make_shared<const os_actions::Services>(
        sim_backend::services_over(sim::testing::machine_from(sim::Machine::seed_text())));
}

std::unique_ptr<SettingsApp> make_test_app()
{
    return SettingsApp::create_over(sim::testing::machine_from(sim::Machine::seed_text()));
}

vesk_ui::PollOutcome poll_until_answered(vesk_ui::testing::Harness& harness, vesk_ui::OperationHandle handle,
                                         std::uint64_t* frames)
{
    // The count is added to `frames`, not stored in it, so the caller sets the starting value and
    // can sum several polls: from 3, with the frame count going from 10 to 14, it becomes 7.
    const auto before = harness.runtime().frame_count();
    auto outcome = harness.poll_until_done(handle, std::chrono::seconds(60));
    if (frames != nullptr)
        *frames += harness.runtime().frame_count() - before;
    return outcome;
}

std::optional<std::string> refusal_of(vesk_ui::testing::Harness& harness, const vesk_ui::ActionHost::Started& started)
{
    if (const auto* failed = std::get_if<vesk_ui::StartOutcome::Failed>(&started.outcome.value))
        return failed->text;
    // An operation that completed at its start has no refusal and needs no poll.
    if (!std::holds_alternative<vesk_ui::StartOutcome::Started>(started.outcome.value))
        return std::nullopt;
    auto outcome = poll_until_answered(harness, started.handle);
    if (const auto* failed = std::get_if<vesk_ui::PollOutcome::Failed>(&outcome.value))
        return failed->message;
    // None also covers an operation still pending when the poll gave up, so it does not prove
    // success.
    return std::nullopt;
}

vesk_ui::WidgetBox in_page(vesk_ui::WidgetBox pane)
{
    // The strip wraps the scroll area, not the reverse: page_shows looks for the page's texts
    // through the strip's scroll().
    auto scroll = vesk_ui::boxed(vesk_ui::Scrollable::with_child(std::move(pane)));
    return vesk_ui::boxed(widgets::MessageStrip(std::move(scroll), widgets::MessageTimes{}));
}

bool shows_text(vesk_ui::testing::Harness& harness, std::string_view text)
{
    for (auto* widget : harness.find_by_type("Text"))
        if (dynamic_cast<vesk_ui::Text*>(widget)->text == text)
            return true;
    return false;
}

std::string outcome_of(vesk_ui::testing::Harness& harness, std::string_view action_id, const std::string& payload)
{
    auto started = harness.start_operation(1, action_id, payload);
    if (const auto* refused = std::get_if<vesk_ui::StartOutcome::Failed>(&started.outcome.value))
        return "refused: " + refused->text;
    if (const auto* done = std::get_if<vesk_ui::StartOutcome::Completed>(&started.outcome.value))
        return "ok: " + done->result.message.value_or("");
    return said(poll_until_answered(harness, started.handle));
}

bool shows_containing(vesk_ui::testing::Harness& harness, std::string_view part)
{
    // An empty `part` is found at position 0, so any Text at all then matches.
    for (auto* widget : harness.find_by_type("Text"))
        if (dynamic_cast<vesk_ui::Text*>(widget)->text.find(part) != std::string::npos)
            return true;
    return false;
}

bool strip_shows(vesk_ui::testing::Harness& harness, std::string_view text)
{
    for (auto* widget : harness.find_by_type("MessageStrip"))
        for (auto* banner : dynamic_cast<widgets::MessageStrip&>(*widget).banners())
            if (banner->text() == text)
                return true;
    return false;
}

bool page_shows(vesk_ui::testing::Harness& harness, std::string_view text)
{
    bool found = false;
    std::function<void(vesk_ui::Widget&)> walk = [&](vesk_ui::Widget& widget) {
        if (auto* shown = dynamic_cast<vesk_ui::Text*>(&widget); shown != nullptr && shown->text == text)
            found = true;
        widget.for_each_child_mut([&](vesk_ui::Widget& child) {
            walk(child);
            return found;
        });
    };
    // The walk starts at each strip's scroll area, so a banner with the same words does not count
    // as page text. A strip without a scroll area is passed over.
    for (auto* widget : harness.find_by_type("MessageStrip"))
        if (auto* scroll = dynamic_cast<widgets::MessageStrip&>(*widget).scroll())
            walk(*scroll);
    return found;
}

std::string said(const vesk_ui::PollOutcome& outcome)
{
    if (const auto* done = std::get_if<vesk_ui::PollOutcome::Completed>(&outcome.value))
        return "ok: " + done->message;
    if (const auto* failed = std::get_if<vesk_ui::PollOutcome::Failed>(&outcome.value))
        return "failed: " + failed->message;
    return "pending";
}

bool click_in_view(vesk_ui::testing::Harness& harness, std::string_view id)
{
    vesk_ui::Widget* widget = harness.find_by_id(id);
    if (widget == nullptr)
        return false;
    // Every scroll area is asked, as the helper does not know which of them holds the widget. The
    // frames run next so that the click uses the position after scrolling.
    for (vesk_ui::Widget* area : harness.find_by_type("Scrollable"))
        area->reveal_descendant(*widget);
    harness.run_until_settled(20);
    return harness.click_id(id);
}

bool settle_executor(vesk_ui::testing::Harness& harness, SettingsApp& app)
{
    // Both halves matter: a change may be waiting on the device or on the preference store.
    const auto busy = [&] { return app.operation_executor().awaiting_device() || app.saving_preferences(); };
    // The frames first: a control's change reaches its pane, and its store,
    // in a synchronisation; an answer may lead to another change.
    for (int round = 0; round < 8; ++round) {
        harness.run_until_settled(20);
        if (!busy())
            return true;
        // Each round's wait has its own sixty seconds. Once it ends, the next round runs frames
        // again, so a change set off by that answer is noticed before success is reported.
        if (!harness.run_until([&] { return !busy(); }, std::chrono::seconds(60)))
            return false;
    }
    return !busy();
}

std::string ended_in_words(vesk_ui::testing::Harness& harness, const vesk_ui::ActionHost::Started& started)
{
    if (const auto* done = std::get_if<vesk_ui::StartOutcome::Completed>(&started.outcome.value)) {
        // Frames run before each ended outcome is returned, so a caller can look at the window
        // straight away and find the result taken in.
        harness.run_until_settled(20);
        return "completed: " + done->result.message.value_or("");
    }
    if (const auto* failed = std::get_if<vesk_ui::StartOutcome::Failed>(&started.outcome.value)) {
        harness.run_until_settled(20);
        return "failed: " + failed->text;
    }
    if (!std::holds_alternative<vesk_ui::StartOutcome::Started>(started.outcome.value))
        return "other";
    const auto outcome = harness.poll_until_done(started.handle);
    harness.run_until_settled(20);
    if (const auto* done = std::get_if<vesk_ui::PollOutcome::Completed>(&outcome.value))
        return "completed: " + done->message;
    if (const auto* failed = std::get_if<vesk_ui::PollOutcome::Failed>(&outcome.value))
        return "failed: " + failed->message;
    return "other";
}

vesk_ui::testing::HarnessOptions AppHarness::default_options()
{
    vesk_ui::testing::HarnessOptions options;
    options.viewport = vesk_ui::Viewport{1280.0, 800.0, 1.0f, 1.0f};
    return options;
}

namespace {

// What a harness builds: the application from `make`, which `app` then
// points at and `configure` sees before its first frame.
vesk_ui::testing::Harness::Factory application_from(std::function<std::unique_ptr<SettingsApp>()> make,
                                                    SettingsApp*& app, std::function<void(SettingsApp&)> configure)
{
    // `app` is captured by reference, so the pointer it names must outlive the factory; the
    // harness types declare theirs before the harness.
    return [make = std::move(make), &app, configure = std::move(configure)]() -> vesk_ui::WidgetBox {
        auto made = make();
        app = made.get();
        if (configure)
            configure(*made);
        return made;
    };
}

} // namespace

vesk_ui::testing::Harness::Factory application_over(std::shared_ptr<sim::Machine> machine,
                                                    std::optional<PaneId> section, SettingsApp** app)
{
    return [machine = std::move(machine), section, app]() -> vesk_ui::WidgetBox {
        // The machine is passed on without being moved, so the factory can run again and build
        // another application over the same machine.
        auto made = SettingsApp::create_over(machine);
        if (app != nullptr)
            *app = made.get();
        if (section)
            made->select_pane(*section);
        return made;
    };
}

// The factory reads the machine through `this`, which works because home and machine are declared,
// and so built, before the harness.
AppHarness::AppHarness(std::function<void(SettingsApp&)> configure, vesk_ui::testing::HarnessOptions options)
    : harness(application_from([this] { return SettingsApp::create_over(machine.machine()); }, app,
                               std::move(configure)),
              options)
{
}

// As a base class of ProgramHarness this is constructed before any of its members, so the
// preparation is done by the time the harness builds the application.
ProgramStart::ProgramStart() { prepare_start(); }

ProgramHarness::ProgramHarness(std::function<void(SettingsApp&)> configure, system_backend::SystemOptions system)
    : harness(application_from([system = std::move(system)] { return SettingsApp::create(system); }, app,
                               std::move(configure)),
              AppHarness::default_options())
{
}

system_backend::SystemOptions stuck_limits(std::chrono::milliseconds limit)
{
    // One limit bounds all three waits: 2000 ms gives each of them two seconds. Options not named
    // here keep their defaults.
    return {.call_timeout = limit, .sound_limit = limit, .printing_answer_limit = limit};
}

} // namespace settings::testing
