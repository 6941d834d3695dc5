// The Updates pane on the whole road, through the real application object:
// an operation started through the action host is checked by the executor,
// taken by the pane, carried out on the simulated machine by its stand-in
// programs and polled to its outcome; the pane's own controls do the same by
// mouse. A change that the machine refuses, answers with garbage or cannot
// finish ends with a sentence, never a wait.

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <variant>

#include <gtest/gtest.h>

#include "actions/operation_kind.hpp"
#include "base/testing/scoped_env.hpp"
#include "panes/updates/updates_pane.hpp"
#include "prefs/prefs.hpp"
#include "sim/machine.hpp"
#include "sim/machine_mode.hpp"
#include "test_support.hpp"
#include "updates_fixture.hpp"
#include "vesk_ui/testing/harness.hpp"
#include "vesk_ui/widgets/button.hpp"
#include "vesk_ui/widgets/toggle.hpp"
#include "widgets/status_banner.hpp"

namespace {

using settings::panes::UpdatesPane;
using vesk_ui::PollOutcome;
using namespace std::chrono_literals;

constexpr std::uint8_t effect = settings::actions::operation_kind::effect;
constexpr std::uint8_t interface = settings::actions::operation_kind::interface;

using settings::testing::said;

class UpdatesEndToEnd : public ::testing::Test {
protected:
    UpdatesEndToEnd() : UpdatesEndToEnd(updates_fixture::seed_text()) {}
    explicit UpdatesEndToEnd(const std::string& text, bool machine_unavailable = false)
        : system(text),
          fenced(machine_unavailable ? std::make_unique<vesk::testing::ScopedEnv>(
                                           "PATH", std::string(sim::fenced_system_root) + "/usr/bin")
                                     : nullptr),
          harness(
              settings::testing::application_over(system.machine(), settings::sections::updates, &app),
              options())
    {
        settle();
    }

    static vesk_ui::testing::HarnessOptions options()
    {
        auto options = settings::testing::AppHarness::default_options();
        options.viewport.height = 2600.0;
        return options;
    }

    UpdatesPane& pane()
    {
        auto found = harness.find_by_type("UpdatesPane");
        EXPECT_EQ(found.size(), 1u);
        return *dynamic_cast<UpdatesPane*>(found.front());
    }

    // Frames until the pane's workers have ended and everything is shown.
    // Frames until the pane's workers have ended and everything is shown. A
    // click's operation reaches the pane a frame or two later, so the pane
    // must stay idle for a few frames in a row.
    void settle()
    {
        auto deadline = std::chrono::steady_clock::now() + updates_fixture::worker_limit;
        int idle_frames = 0;
        while (idle_frames < 4 && std::chrono::steady_clock::now() < deadline) {
            harness.frame();
            EXPECT_TRUE(pane().model().wait_for_workers(updates_fixture::worker_limit));
            idle_frames = pane().model().busy() ? 0 : idle_frames + 1;
            std::this_thread::yield();
        }
        harness.run_until_settled(20);
    }

    std::string start(std::string_view payload, std::uint8_t kind = effect)
    {
        auto started = harness.start_operation(kind, "settings.update-operation", payload);
        if (auto* failed = std::get_if<vesk_ui::StartOutcome::Failed>(&started.outcome.value))
            return "refused: " + failed->text;
        if (std::holds_alternative<vesk_ui::StartOutcome::Completed>(started.outcome.value))
            return "done at once";
        return finish(started.handle);
    }

    // Polls the operation to its outcome, letting the workers run between.
    std::string finish(vesk_ui::OperationHandle handle)
    {
        auto deadline = std::chrono::steady_clock::now() + updates_fixture::worker_limit;
        while (std::chrono::steady_clock::now() < deadline) {
            auto outcome = harness.poll(handle);
            if (!outcome.is_none())
                return said(outcome);
            (void)pane().model().wait_for_workers(updates_fixture::worker_limit);
            harness.frame();
            std::this_thread::yield();
        }
        return "pending";
    }

    bool shows(std::string_view label) { return harness.find_by_label(label) != nullptr; }

    std::optional<settings::widgets::StatusTone> banner_tone()
    {
        auto banners = harness.find_by_type("StatusBanner");
        if (banners.empty())
            return std::nullopt;
        return dynamic_cast<settings::widgets::StatusBanner*>(banners.front())->tone();
    }

    settings::testing::IsolatedHome home;
    updates_fixture::UpdatesMachine system;
    // The machine's programs fenced off, as after a start whose simulated
    // machine could not be prepared.
    std::unique_ptr<vesk::testing::ScopedEnv> fenced;
    settings::SettingsApp* app = nullptr;
    vesk_ui::testing::Harness harness;
};

class UpdatesOnAnUnavailableMachine : public UpdatesEndToEnd {
protected:
    UpdatesOnAnUnavailableMachine() : UpdatesEndToEnd(updates_fixture::seed_text(), true) {}
};

// Without the image-update tool nothing about the system's updates can be
// read: the page says so, never that the system is up to date.
TEST_F(UpdatesOnAnUnavailableMachine, SaysTheSystemsUpdatesCannotBeCheckedHere)
{
    EXPECT_TRUE(shows("The system's updates cannot be checked here: bootc, the image-update tool, is not installed."));
    EXPECT_TRUE(shows("Cannot be checked here"));
    EXPECT_FALSE(shows("Your system is up to date."));
    EXPECT_FALSE(shows("No staged update"));
}

// The timer's state could not be read: a request is put to the machine and
// ends with its answer, never "already" against a state nobody read.
TEST_F(UpdatesOnAnUnavailableMachine, NothingIsAlreadySoAgainstAStateThatWasNotRead)
{
    ASSERT_EQ(pane().model().reading().automatic, settings::panes::updates::TriState::Undetermined);
    for (const char* payload : {R"({"SetAutomatic":{"enabled":true}})", R"({"SetAutomatic":{"enabled":false}})"}) {
        const auto outcome = start(payload);
        EXPECT_TRUE(outcome.starts_with("failed: Automatic updates could not be changed")) << outcome;
        EXPECT_EQ(outcome.find("already"), std::string::npos) << outcome;
    }
}

TEST_F(UpdatesEndToEnd, ShowsTheMachineAsItIs)
{
    const auto& reading = pane().model().reading();
    EXPECT_EQ(reading.automatic, settings::panes::updates::TriState::On);
    EXPECT_EQ(reading.schedule, "Weekly");
    EXPECT_EQ(reading.metered, settings::panes::updates::TriState::Off);
    EXPECT_EQ(reading.rollback_label, "ghcr.io/vesk/desktop:stable");
    EXPECT_FALSE(reading.os.staged_label);
    EXPECT_EQ(reading.status.release_notes, "https://docs.vesk.so/releases/1.4");
    EXPECT_FALSE(reading.status.journal.empty());
    // Nothing has checked for updates yet: nothing says the system is up to
    // date.
    EXPECT_TRUE(shows("Updates have not been checked yet."));
    EXPECT_FALSE(shows("Your system is up to date."));
    EXPECT_TRUE(shows("Previous image: ghcr.io/vesk/desktop:stable"));
    EXPECT_TRUE(shows("Protected \u00b7 fallback available: ghcr.io/vesk/desktop:stable"));
}

TEST_F(UpdatesEndToEnd, CheckStagesTheUpdateAndEndsWithItsOwnOutcome)
{
    // The check is taken once: its own read-back in the same frames does not
    // refuse it as a second check.
    EXPECT_EQ(start(R"("Check")"), "ok: Update check finished.");
    EXPECT_TRUE(system.updates()["staged"].is_object());
    EXPECT_EQ(pane().model().reading().os.staged_label, "1.4.20261214");
    EXPECT_NE(pane().model().prefs().last_checked, "Never");
    // The time of the check is stored on the pane's worker: waited for.
    ASSERT_TRUE(harness.run_until([&] { return !pane().model().saving_preferences(); }));
    EXPECT_EQ(settings::prefs::load().updates.last_checked, pane().model().prefs().last_checked);
    settle();
    EXPECT_TRUE(shows("Update ready: 1.4.20261214"));
    EXPECT_NE(harness.find_by_id("settings.updates.restart"), nullptr);
}

TEST_F(UpdatesEndToEnd, RestartEndsWithAnOutcomeEachTime)
{
    ASSERT_EQ(start(R"("Check")"), "ok: Update check finished.");
    EXPECT_EQ(start(R"("Restart")"), "ok: restart command accepted by the system");
    EXPECT_EQ(system.updates()["booted"]["version"], "1.4.20261214");
    // Asking again does not leave the caller waiting.
    EXPECT_EQ(start(R"("Restart")"), "ok: restart command already accepted by the system");
}

TEST_F(UpdatesEndToEnd, RollBackFromTheButtonsAfterConfirming)
{
    ASSERT_FALSE(pane().model().confirmation_open());
    auto* arm = harness.find_by_id("settings.updates.rollback");
    ASSERT_NE(arm, nullptr);
    const auto armed_at = arm->get_rect();
    ASSERT_TRUE(harness.click_id("settings.updates.rollback"));
    settle();
    EXPECT_TRUE(pane().model().confirmation_open());
    EXPECT_TRUE(shows("Roll back to ghcr.io/vesk/desktop:stable?"));
    // The question takes the place of the button pressed.
    auto* confirm = harness.find_by_id("settings.updates.rollback.confirm");
    ASSERT_NE(confirm, nullptr);
    EXPECT_EQ(confirm->get_rect().left, armed_at.left);
    EXPECT_EQ(confirm->get_rect().top, armed_at.top);

    // The confirming step takes no press within a double-click of the first.
    harness.advance(vesk_ui::double_click_time);
    ASSERT_TRUE(harness.click_id("settings.updates.rollback.confirm"));
    settle();
    EXPECT_EQ(system.updates()["staged"]["version"], "1.4.20261117");
    EXPECT_FALSE(pane().model().confirmation_open());
    // A success is said as one, not as a failure.
    ASSERT_TRUE(pane().model().message());
    EXPECT_TRUE(pane().model().message()->text().starts_with("Done. The previous image"));
    EXPECT_EQ(banner_tone(), settings::widgets::StatusTone::Success);
}

TEST_F(UpdatesEndToEnd, ReviewThroughTheActionHostOpensTheConfirmation)
{
    EXPECT_EQ(start(R"("ReviewRollback")", interface), "done at once");
    settle();
    EXPECT_TRUE(pane().model().confirmation_open());
    EXPECT_EQ(start(R"("Rollback")"), "ok: Previous system image selected for next boot.");
}

TEST_F(UpdatesEndToEnd, PolicyChangesReachTheMachine)
{
    EXPECT_EQ(start(R"({"SetSchedule":{"schedule":"Daily"}})"), "ok: Update schedule changed.");
    EXPECT_NE(system.policy_file().find("schedule=daily"), std::string::npos) << system.policy_file();
    EXPECT_EQ(start(R"({"SetMetered":{"allowed":true}})"), "ok: Metered-network policy changed.");
    EXPECT_NE(system.policy_file().find("metered=allow"), std::string::npos) << system.policy_file();
    EXPECT_EQ(start(R"({"SetAutomatic":{"enabled":false}})"), "ok: Automatic-update timer changed.");
    EXPECT_EQ(system.updates()["automatic"], false);
    settle();
    EXPECT_FALSE(settings::prefs::load().updates.auto_update);
    auto* toggle = dynamic_cast<vesk_ui::Toggle*>(harness.find_by_id("updates.auto"));
    ASSERT_NE(toggle, nullptr);
}

TEST_F(UpdatesEndToEnd, TheToggleChangesTheTimerByMouse)
{
    ASSERT_TRUE(harness.click_id("updates.auto"));
    settle();
    EXPECT_EQ(system.updates()["automatic"], false);
    EXPECT_EQ(pane().model().reading().automatic, settings::panes::updates::TriState::Off);
}

TEST_F(UpdatesEndToEnd, TheKeyboardReachesAndPressesTheCheckButton)
{
    bool focused = false;
    for (int i = 0; i < 80 && !focused; ++i) {
        harness.press_key(vesk_ui::Key::Tab);
        auto* widget = harness.find_by_id("settings.updates.check");
        focused = widget != nullptr && widget->is_focused();
    }
    ASSERT_TRUE(focused);
    harness.press_key(vesk_ui::Key::Space);
    settle();
    EXPECT_EQ(pane().model().reading().os.staged_label, "1.4.20261214");
}

TEST_F(UpdatesEndToEnd, ValuesAlreadyInForceSucceedAtOnce)
{
    const auto before = system.updates();
    EXPECT_EQ(start(R"({"SetSchedule":{"schedule":"Weekly"}})"), "ok: The update schedule was already selected.");
    EXPECT_EQ(start(R"({"SetMetered":{"allowed":false}})"), "ok: The metered-network policy was already selected.");
    EXPECT_EQ(start(R"({"SetAutomatic":{"enabled":true}})"), "ok: The automatic-update timer was already selected.");
    EXPECT_EQ(system.updates()["policy"], before["policy"]);
}

TEST_F(UpdatesEndToEnd, BadRequestsAreRefusedAndChangeNothing)
{
    const auto policy = system.policy_file();
    struct Case {
        std::string_view payload;
        std::string_view refusal;
    };
    const Case cases[] = {
        {R"({"SetSchedule":{"schedule":"Hourly"}})", "refused: unsupported update schedule"},
        {R"({"SetMetered":{"allowed":"yes"}})", "refused: "},
        {R"({"SetAutomatic":{}})", "refused: "},
        {R"("Reboot")", "refused: "},
    };
    for (const auto& c : cases)
        EXPECT_TRUE(start(c.payload).starts_with(c.refusal)) << c.payload;
    EXPECT_EQ(system.policy_file(), policy);
    EXPECT_EQ(system.updates()["automatic"], true);
    // The pane is free for the next request.
    EXPECT_EQ(start(R"({"SetSchedule":{"schedule":"Daily"}})"), "ok: Update schedule changed.");
}

TEST_F(UpdatesEndToEnd, FirmwareInstallFollowsItsEvents)
{
    ASSERT_TRUE(pane().model().reading().firmware_updates);
    ASSERT_FALSE(pane().model().reading().firmware_updates->empty());
    EXPECT_EQ(start(R"("InstallFirmware")"), "ok: Firmware installation finished.");
    const auto* finished = std::get_if<settings::panes::updates::InstallFinished>(&pane().model().install());
    ASSERT_NE(finished, nullptr);
    EXPECT_TRUE(finished->restart_needed);
    EXPECT_EQ(banner_tone(), settings::widgets::StatusTone::Success);
    EXPECT_EQ(start(R"("RefreshFirmware")"), "ok: Firmware metadata refreshed.");
}

// Firmware that runs only after a restart is said as waiting for one for as
// long as the device does: after the page is left and opened again, and
// after the application starts again; the simulated restart of the machine
// activates it, and the page then no longer asks for one.
TEST_F(UpdatesEndToEnd, FirmwareWaitingForARestartStaysSaidUntilTheMachineRestarts)
{
    ASSERT_FALSE(shows("Restart required"));
    ASSERT_EQ(start(R"("InstallFirmware")"), "ok: Firmware installation finished.");
    settle();
    EXPECT_TRUE(shows("Restart required"));
    // Not said to be up to date beside it.
    EXPECT_FALSE(shows("Device firmware is up to date"));
    EXPECT_TRUE(shows("Firmware installed, not active yet"));
    EXPECT_NE(harness.find_by_id("settings.updates.firmware.restart"), nullptr);

    app->select_pane(settings::sections::about);
    harness.run_until_settled(20);
    app->select_pane(settings::sections::updates);
    settle();
    EXPECT_TRUE(shows("Restart required"));
    EXPECT_NE(harness.find_by_id("settings.updates.firmware.restart"), nullptr);

    const auto restarted_app = [&] {
        auto machine = sim::Machine::open_default();
        EXPECT_TRUE(machine) << (machine ? "" : machine.error().text);
        return std::make_unique<vesk_ui::testing::Harness>(
            settings::testing::application_over(*machine, settings::sections::updates), options());
    };
    const auto settled_in = [](vesk_ui::testing::Harness& again) {
        auto* pane = dynamic_cast<UpdatesPane*>(again.find_by_type("UpdatesPane").front());
        for (int round = 0; round < 20 && (round < 2 || pane->model().busy()); ++round) {
            again.frame();
            EXPECT_TRUE(pane->model().wait_for_workers(updates_fixture::worker_limit));
        }
        again.run_until_settled(20);
    };
    {
        auto again = restarted_app();
        settled_in(*again);
        EXPECT_NE(again->find_by_label("Restart required"), nullptr);
        EXPECT_NE(again->find_by_id("settings.updates.firmware.restart"), nullptr);
    }

    // The machine restarts (as its "Restart now" asks the system to) and
    // the application with it.
    ASSERT_EQ(start(R"("Restart")"), "ok: restart command accepted by the system");
    auto again = restarted_app();
    settled_in(*again);
    EXPECT_EQ(again->find_by_label("Restart required"), nullptr);
    EXPECT_EQ(again->find_by_id("settings.updates.firmware.restart"), nullptr);
    EXPECT_NE(again->find_by_label("Device firmware is up to date"), nullptr);
}

TEST_F(UpdatesEndToEnd, FailingCommandsEndWithASentence)
{
    struct Case {
        const char* mode;
        std::string_view payload;
        std::string_view outcome;
    };
    const Case cases[] = {
        {"exit", R"({"SetSchedule":{"schedule":"Daily"}})",
         "failed: Download schedule could not be changed: Failed to start unit: Unit is masked."},
        // systemctl's several lines are one sentence; the rest goes to the log.
        {"job", R"({"SetSchedule":{"schedule":"Daily"}})",
         "failed: Download schedule could not be changed: Job for vesk-update-policy@daily.service failed because the "
         "control process exited with error code."},
        {"silent", R"({"SetMetered":{"allowed":true}})",
         "failed: Metered-network policy could not be changed: vesk-update-policy@metered-allow.service failed"},
        {"garbage", R"("Rollback")", "failed: Rolling back failed: [31m\uFFFD\uFFFD broken reply"},
        {"flood", R"("Check")",
         "failed: Updates could not be checked: systemctl command failed: systemctl wrote more than 1048576 bytes "
         "to standard output"},
        {"silent", R"("Restart")", "failed: Restarting into the staged update failed: systemctl reboot failed"},
    };
    for (const auto& c : cases) {
        system.fail_systemctl_changes(c.mode);
        EXPECT_EQ(start(c.payload), c.outcome) << c.mode;
    }
    EXPECT_EQ(banner_tone(), settings::widgets::StatusTone::Error);
    EXPECT_EQ(pane().model().reading().schedule, "Weekly");
}

// Every control of the pane says what it is and what it does.
void controls_without_names(const vesk_ui::AccessibilityTreeNode& node, std::vector<std::string>& unnamed,
                            std::vector<std::string>& named)
{
    const auto role = node.node.role;
    if (role == vesk_ui::role::Button || role == vesk_ui::role::Toggle || role == vesk_ui::role::ComboBox ||
        role == vesk_ui::role::ProgressIndicator) {
        (node.node.label.empty() ? unnamed : named).push_back(node.node.id.empty() ? node.type_name : node.node.id);
        if (!node.node.label.empty())
            named.back() = node.node.label;
    }
    for (const auto& child : node.children)
        controls_without_names(child, unnamed, named);
}

TEST_F(UpdatesEndToEnd, EveryControlHasANameAndRole)
{
    ASSERT_EQ(start(R"("Check")"), "ok: Update check finished.");
    ASSERT_TRUE(harness.click_id("settings.updates.rollback"));
    settle();
    std::vector<std::string> unnamed;
    std::vector<std::string> named;
    controls_without_names(harness.accessibility_tree(), unnamed, named);
    EXPECT_TRUE(unnamed.empty()) << unnamed.front();
    for (std::string_view label : {"Restart & update", "Install firmware upgrades", "Automatic updates",
                                   "Download schedule", "Download on metered connections", "Check for updates",
                                   "Roll back and restart later"})
        EXPECT_NE(std::ranges::find(named, label), named.end()) << label;
}

} // namespace
