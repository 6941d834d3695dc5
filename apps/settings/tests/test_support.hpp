#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "settings_app.hpp"
#include "system_backend/services.hpp"
#include "sim/testing.hpp"
#include "base/testing/scoped_env.hpp"
#include "base/testing/temp_dir.hpp"
#include "vesk_ui/testing/harness.hpp"

namespace settings::testing {

// Points the user's folders (configuration, state, data, cache) at a fresh
// temporary folder for the life of the object, so no test reads or writes the real
// home, and puts them back afterwards.
class IsolatedHome {
public:
    IsolatedHome();
    ~IsolatedHome();
    IsolatedHome(const IsolatedHome&) = delete;
    IsolatedHome& operator=(const IsolatedHome&) = delete;
    const std::filesystem::path& path() const { return dir_.path(); }

private:
    sim::testing::TempDir dir_;
    vesk::testing::ScopedEnv config_;
    vesk::testing::ScopedEnv state_;
    vesk::testing::ScopedEnv data_;
    vesk::testing::ScopedEnv cache_;
};

// The real machine's road with the host kept out: a fresh home,
// VESK_MACHINE=system and a PATH of no programs, so the pages find every tool
// missing and never run the host's.
struct SystemMachineSetting {
    IsolatedHome home;
    vesk::testing::ScopedEnv machine_kind{"VESK_MACHINE", "system"};
    vesk::testing::TempDir no_tools;
    vesk::testing::ScopedEnv path{"PATH", no_tools.path().string()};
};

// The simulated machine as the program meets it: kept in a file of a fresh
// temporary folder, its system root written with the stand-in programs in
// it, and VESK_SIM_STATE, VESK_SYSTEM_ROOT and PATH pointing there for the
// life of the object. PATH holds the stand-ins only, so a program without
// one is missing, as it is for users, and never the host's; afterwards it
// stays fenced off from the host, as work the application left detached
// may still start a program.
class StandInMachine {
public:
    explicit StandInMachine(const std::string& state_text = sim::testing::seed_text_without_delays());
    // The machine kept in `state_file` with its system root beside it, as
    // the program keeps them in the user's state folder.
    StandInMachine(const std::string& state_text, std::filesystem::path state_file);
    ~StandInMachine();
    StandInMachine(const StandInMachine&) = delete;
    StandInMachine& operator=(const StandInMachine&) = delete;

    const std::shared_ptr<sim::Machine>& machine() const { return machine_; }
    const std::filesystem::path& root() const { return root_; }

private:
    sim::testing::TempDir dir_;
    std::filesystem::path state_file_;
    std::filesystem::path root_;
    std::shared_ptr<sim::Machine> machine_;
    vesk::testing::ScopedEnv state_;
    vesk::testing::ScopedEnv system_root_;
};

// The device services over the simulated machine's own seed, in memory.
std::shared_ptr<const os_actions::Services> seed_services();

// The application object over the seed machine.
std::unique_ptr<SettingsApp> make_test_app();

// Polls the operation with a frame between polls until it has an outcome;
// between frames it waits for the loop to be woken (a worker's answer)
// rather than spinning. Gives up after a minute. `frames` counts the frames
// run meanwhile.
vesk_ui::PollOutcome poll_until_answered(vesk_ui::testing::Harness& harness, vesk_ui::OperationHandle handle,
                                         std::uint64_t* frames = nullptr);

// A pane on its own in a page as the shell shows it: in a scroll area, with
// the strip where its messages show below it.
vesk_ui::WidgetBox in_page(vesk_ui::WidgetBox pane);

// How an effect operation started through the action host ended, in words:
// "refused: …" at its start, "ok: …" with its message, "failed: …", or
// "pending". Polls it until it is answered.
std::string outcome_of(vesk_ui::testing::Harness& harness, std::string_view action_id, const std::string& payload);

// Whether a text in the window reads exactly `text`.
bool shows_text(vesk_ui::testing::Harness& harness, std::string_view text);
// Whether a text in the window holds `part`.
bool shows_containing(vesk_ui::testing::Harness& harness, std::string_view part);
// Whether the open page's message strip shows a message reading `text`.
bool strip_shows(vesk_ui::testing::Harness& harness, std::string_view text);
// Whether a text of the open page itself (its scroll area, not its strip)
// reads exactly `text`.
bool page_shows(vesk_ui::testing::Harness& harness, std::string_view text);

// An outcome in words, for comparing: "ok: " or "failed: " and its
// message, or "pending".
std::string said(const vesk_ui::PollOutcome& outcome);

// The refusal of a started operation as its caller hears it: from the start
// itself, or from the poll when a check against the device refused it on
// the executor's worker. None when it was not refused.
std::optional<std::string> refusal_of(vesk_ui::testing::Harness& harness, const vesk_ui::ActionHost::Started& started);

// Runs frames, waiting for the loop's wake between them, until the
// application's executor has taken its worker's answer (a check against the
// device, a change through a service) and every preference change on its
// way to its store has been answered. Answers whether it has, within a
// minute.
bool settle_executor(vesk_ui::testing::Harness& harness, SettingsApp& app);

// How a started operation ended, in words: "completed: <message>" or
// "failed: <text>" (an operation that runs on is polled to its end, a
// preference change to its store's answer), else "other".
std::string ended_in_words(vesk_ui::testing::Harness& harness, const vesk_ui::ActionHost::Started& started);

// Clicks the widget as a person would: the page scrolled first until it is
// in the window. False when there is no such widget.
bool click_in_view(vesk_ui::testing::Harness& harness, std::string_view id);

// What a harness builds: the application over `machine`, opened at
// `section` when one is given; `app`, when given, then points at it.
vesk_ui::testing::Harness::Factory application_over(std::shared_ptr<sim::Machine> machine,
                                                    std::optional<PaneId> section = std::nullopt,
                                                    SettingsApp** app = nullptr);

// A harness running the application at 1280 x 800 over the seed machine
// and its stand-in programs.
struct AppHarness {
    IsolatedHome home;
    StandInMachine machine;
    SettingsApp* app = nullptr;
    vesk_ui::testing::Harness harness;

    // `configure` sees the application before its first frame.
    explicit AppHarness(std::function<void(SettingsApp&)> configure = {},
                        vesk_ui::testing::HarnessOptions options = default_options());
    static vesk_ui::testing::HarnessOptions default_options();
};

// A harness running the application as the program starts it
// (`SettingsApp::create`, which reads VESK_MACHINE), at 1280 x 800, in the
// home and machine the test has set up.
// The program's start-up chores (the simulated machine's files among them),
// done before a harness builds the window, as the launcher does.
struct ProgramStart {
    ProgramStart();
};

struct ProgramHarness : ProgramStart {
    SettingsApp* app = nullptr;
    vesk_ui::testing::Harness harness;

    // `configure` sees the application before its first frame; the real
    // machine's services are bounded by `system`'s limits.
    explicit ProgramHarness(std::function<void(SettingsApp&)> configure = {},
                            system_backend::SystemOptions system = {});
};

// Limits of the real machine's services for a test that holds some of them
// stuck: each stuck service costs the test `limit` instead of the product's
// seconds. A service the test lets answer (a mock on its private bus,
// PipeWire before it is stopped) must still answer within it with every
// core busy.
system_backend::SystemOptions stuck_limits(std::chrono::milliseconds limit);

} // namespace settings::testing
