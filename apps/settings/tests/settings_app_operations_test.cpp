// The application object on the whole road: operations started through the
// desktop's action host reach its executor, which selects the section, hands
// the command to the pane and answers the polls; the catalogue it serves
// carries the sections' own actions.

#include <gmock/gmock.h>
#include <chrono>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <string>
#include <string_view>
#include <vector>

#include "actions/operation_encoding.hpp"
#include "agent/provider_config.hpp"
#include "os_actions/services.hpp"
#include "sim/machine.hpp"
#include "sim/testing.hpp"
#include "base/testing/scoped_env.hpp"
#include "base/testing/temp_dir.hpp"
#include "test_support.hpp"
#include "vesk_ui/testing/harness.hpp"
#include "panes/bluetooth/bluetooth_pane.hpp"
#include "panes/updates/updates_pane.hpp"
#include "vesk_ui/widgets/text.hpp"
#include "sim_backend/services.hpp"

namespace settings {
namespace {

using vesk_ui::PollOutcome;
using vesk_ui::StartOutcome;

constexpr std::uint8_t effect = 1;
constexpr std::uint8_t interface_kind = 2;
constexpr std::string_view power_off = R"({"SetPowered":{"enabled":false}})";
constexpr std::string_view pocket_phone = "/org/bluez/hci0/dev_7C_04_D0_A1_55_C3";
constexpr std::string_view office_mouse = "/org/bluez/hci0/dev_E4_17_D8_90_3B_02";

class AppOperations : public ::testing::Test {
protected:
    AppOperations()
        : harness(
              testing::application_over(machine, std::nullopt, &app),
              testing::AppHarness::default_options())
    {
        harness.run_until_settled(20);
    }

    static bool started(const vesk_ui::ActionHost::Started& s)
    {
        return std::holds_alternative<StartOutcome::Started>(s.outcome.value);
    }
    bool shows(std::string_view text) { return settings::testing::shows_text(harness, text); }
    bool powered() { return services.bluez->is_powered().value(); }
    bool paired(std::string_view path)
    {
        const auto devices = services.bluez->devices().value();
        for (const auto& device : devices)
            if (device.path == path)
                return device.paired;
        return false;
    }
    const panes::BluetoothPane& bluetooth_pane()
    {
        auto found = harness.find_by_type("BluetoothPane");
        EXPECT_EQ(found.size(), 1u);
        return *dynamic_cast<const panes::BluetoothPane*>(found.at(0));
    }
    // A pairing started through the listed action, held open by the machine
    // until the test lets it go, and taken by the pane's worker.
    vesk_ui::OperationHandle start_held_pairing()
    {
        machine->set_delays(sim::Delays{.pairing = std::chrono::minutes(5)});
        auto start = harness.start_action("settings.bluetooth-device:" + std::string(pocket_phone), "pair");
        EXPECT_TRUE(start.has_value() && started(*start));
        // The pairing has reached the stack (the machine's slow call runs):
        // from then on it can be cancelled.
        EXPECT_TRUE(harness.run_until(
            [&] { return machine->long_call_running("bluez.pair:" + std::string(pocket_phone)); }));
        EXPECT_EQ(bluetooth_pane().model().pairing_device(), std::string(pocket_phone));
        return start ? start->handle : vesk_ui::OperationHandle{};
    }

    // A held pairing whose pane is then closed by opening another section;
    // the machine lets the pairing go on once the pane is gone.
    vesk_ui::OperationHandle pairing_after_its_pane_closed()
    {
        auto handle = start_held_pairing();
        EXPECT_TRUE(harness.start_action("settings.section:sound", "open").has_value());
        harness.run_until_settled(20);
        EXPECT_EQ(app->current_pane(), PaneId::from_slug("sound"));
        EXPECT_TRUE(harness.poll(handle).is_none());
        machine->finish_long_calls();
        return handle;
    }

    testing::IsolatedHome home;
    testing::StandInMachine stand_ins{std::string(sim::Machine::seed_text())};
    std::shared_ptr<sim::Machine> machine = stand_ins.machine();
    // A second view of the same machine, to see what the application did.
    os_actions::Services services = sim_backend::services_over(machine);
    SettingsApp* app = nullptr;
    vesk_ui::testing::Harness harness;
};

TEST_F(AppOperations, BluetoothPowerOffRunsFromStartToOutcome)
{
    ASSERT_EQ(app->current_pane(), network_pane);
    ASSERT_TRUE(powered());

    auto start = harness.start_operation(effect, actions::bluetooth_operation_id, power_off);
    ASSERT_TRUE(started(start));
    harness.run_until_settled(20);
    EXPECT_EQ(app->current_pane(), settings::sections::bluetooth);
    EXPECT_EQ(app->device_local_command_cell().get(), DeviceLocalCommand::none());

    // The change is made on the pane's worker: its outcome comes first.
    EXPECT_EQ(harness.poll_until_done(start.handle), PollOutcome::completed(start.handle, "Bluetooth disabled."));
    harness.run_until_settled(20);
    EXPECT_FALSE(powered());
    EXPECT_TRUE(shows("Bluetooth is off."));
    EXPECT_EQ(app->status_cell().get(), OperationStatus::idle());
    EXPECT_FALSE(app->operation_executor().operation_running());

    // Done: the next operation is accepted.
    auto again = harness.start_operation(effect, actions::bluetooth_operation_id, R"({"SetPowered":{"enabled":true}})");
    ASSERT_TRUE(started(again));
    EXPECT_EQ(harness.poll_until_done(again.handle), PollOutcome::completed(again.handle, "Bluetooth enabled."));
    EXPECT_TRUE(powered());
}

TEST_F(AppOperations, ASecondDeviceLocalOperationIsRefusedWhileOneRuns)
{
    // A pairing held open until the refusal is checked keeps the first one
    // running however fast the machine is.
    machine->set_delays(sim::Delays{.pairing = std::chrono::minutes(5)});
    auto first = harness.start_operation(effect, actions::bluetooth_operation_id,
                                         R"({"Pair":{"path":"/org/bluez/hci0/dev_7C_04_D0_A1_55_C3"}})");
    ASSERT_TRUE(started(first));
    auto second = harness.start_operation(effect, actions::bluetooth_operation_id, R"("Refresh")");
    EXPECT_EQ(second.outcome, StartOutcome::failed("another device-local Settings operation is still running"));
    // The first is not disturbed by the refusal.
    machine->finish_long_calls();
    EXPECT_TRUE(std::holds_alternative<PollOutcome::Completed>(harness.poll_until_done(first.handle).value));
}

// An operation that has ended gives up the slot even when nobody polled it,
// and its outcome still waits for the late poll.
TEST_F(AppOperations, AnEndedOperationFreesTheSlotBeforeItIsPolled)
{
    auto first = harness.start_operation(effect, actions::bluetooth_operation_id, power_off);
    ASSERT_TRUE(started(first));
    // Ended on the pane's worker, its outcome not yet taken by the caller's
    // poll (the action host keeps it for that poll).
    ASSERT_TRUE(harness.run_until([&] { return !app->operation_executor().operation_running(); }));
    auto second = harness.start_operation(effect, actions::bluetooth_operation_id, R"("Refresh")");
    EXPECT_TRUE(started(second));
    EXPECT_EQ(harness.poll_until_done(first.handle), PollOutcome::completed(first.handle, "Bluetooth disabled."));
}

TEST_F(AppOperations, OpeningAnUnknownPaneFails)
{
    auto start = harness.start_operation(interface_kind, actions::open_pane_action_id, R"("no-such-pane")");
    auto* failed = std::get_if<StartOutcome::Failed>(&start.outcome.value);
    ASSERT_NE(failed, nullptr);
    EXPECT_THAT(failed->text, ::testing::HasSubstr("Settings pane is no longer available"));
    EXPECT_EQ(app->current_pane(), network_pane);
}

TEST_F(AppOperations, OpeningAPaneByItsSlugSelectsIt)
{
    auto start = harness.start_action("settings.section:sound", "open");
    ASSERT_TRUE(start.has_value()) << start.error().text;
    harness.run_until_settled(20);
    EXPECT_EQ(app->current_pane(), PaneId::from_slug("sound"));
}

TEST_F(AppOperations, ListedResourcesCarryTheSectionsOwnActions)
{
    auto roots = harness.action_host().list_resources(harness.root());
    ASSERT_EQ(roots.size(), 1u);
    const auto* bluetooth = roots[0].find("settings.section:bluetooth");
    ASSERT_NE(bluetooth, nullptr);
    std::vector<std::string> verbs;
    for (const auto& action : bluetooth->actions)
        verbs.push_back(action.verb);
    EXPECT_THAT(verbs, ::testing::Contains("open"));
    EXPECT_THAT(verbs, ::testing::Contains("bluetooth"));
    EXPECT_GT(verbs.size(), 1u);
    // The seed machine's devices are items of the section.
    EXPECT_FALSE(bluetooth->children.empty());

    // Sections other than the device ones come from their own builders:
    // the machine's people other than the one signed in, by full name.
    vesk::testing::TempDir system_root;
    ASSERT_TRUE(machine->publish_system_root(system_root.path()));
    vesk::testing::ScopedEnv root_env{"VESK_SYSTEM_ROOT", system_root.path().string()};
    vesk::testing::ScopedEnv user{"USER", "ada"};
    // The accounts are read beside the window: the caller's listing is
    // answered once that reading is in.
    std::vector<std::string> people;
    const auto listed = harness.list_resources();
    const auto* users = listed[0].find("settings.section:users");
    for (const auto& child : users != nullptr ? users->children : std::vector<vesk_actions::Resource>{})
        people.push_back(child.id + " " + child.title);
    EXPECT_THAT(people, ::testing::UnorderedElementsAre(::testing::StartsWith("settings.user:sam "),
                                                        ::testing::StartsWith("settings.user:milo ")));

    // Resolving one section builds the same.
    auto resolved = harness.action_host().resolve(harness.root(), "settings.section:bluetooth");
    ASSERT_TRUE(resolved.has_value());
    EXPECT_EQ(resolved->actions.size(), bluetooth->actions.size());
}

TEST_F(AppOperations, BluetoothPowerThroughTheListedAction)
{
    auto start = harness.start_action("settings.section:bluetooth", "bluetooth",
                                      *vesk_ui::ActionHost::args_from_json(R"({"value":false})"));
    ASSERT_TRUE(start.has_value()) << start.error().text;
    ASSERT_TRUE(started(*start));
    EXPECT_EQ(harness.poll_until_done(start->handle), PollOutcome::completed(start->handle, "Bluetooth disabled."));
    EXPECT_FALSE(powered());
}

// Wi-Fi off and on again through the listed action: the machine joins the
// saved network it left, and the page says it is connected, not offline.
TEST_F(AppOperations, WiFiOffAndOnThroughTheListedActionRejoinsTheNetworkItLeft)
{
    auto joined = [&]() -> std::optional<std::string> {
        const auto networks = services.network->list_wifi_networks().value();
        for (const auto& network : networks)
            if (network.in_use)
                return network.ssid;
        return std::nullopt;
    };
    ASSERT_EQ(joined(), "Harbour Lane");
    for (const auto& [value, said] : {std::pair{false, "Wi-Fi disabled."}, std::pair{true, "Wi-Fi enabled."}}) {
        auto start = harness.start_action("settings.section:network", "wifi",
                                          *vesk_ui::ActionHost::args_from_json(fmt::format(R"({{"value":{}}})", value)));
        ASSERT_TRUE(start.has_value()) << start.error().text;
        ASSERT_TRUE(started(*start));
        EXPECT_EQ(harness.poll_until_done(start->handle), PollOutcome::completed(start->handle, said));
    }
    EXPECT_EQ(joined(), "Harbour Lane");
    EXPECT_EQ(services.network->get_connectivity(), 4);
    ASSERT_TRUE(testing::settle_executor(harness, *app));
    EXPECT_TRUE(harness.run_until([&] { return shows("Connected to Harbour Lane"); }));
    EXPECT_FALSE(shows("Offline"));
}

// A caller that gives up on a pairing the pane is carrying out hears how it
// really ended: cancelled only when the bond was stopped before it was made.
TEST_F(AppOperations, ACancelledPairingIsStoppedBeforeTheBondIsMade)
{
    auto handle = start_held_pairing();
    EXPECT_TRUE(harness.poll(handle, true).is_none());
    EXPECT_EQ(harness.poll_until_done(handle),
              PollOutcome::cancelled(handle, "Pairing Pocket Phone was cancelled; it is not paired."));
    EXPECT_FALSE(paired(pocket_phone));
    EXPECT_FALSE(app->operation_executor().operation_running());
}

TEST_F(AppOperations, APairingTooFarGoneToStopIsReportedAsCompleted)
{
    auto handle = start_held_pairing();
    // The stack can no longer stop it: the bond is made all the same.
    machine->fail_call("bluez.cancel_pairing", "no pairing is in progress", 1);
    EXPECT_TRUE(harness.poll(handle, true).is_none());
    harness.frame();
    machine->finish_long_calls();
    ASSERT_TRUE(bluetooth_pane().model().wait_for_pairing(std::chrono::seconds(30)));
    EXPECT_EQ(harness.poll_until_done(handle),
              PollOutcome::completed(handle, "Pocket Phone is paired and connected."));
    EXPECT_TRUE(paired(pocket_phone));
}

// Work a pane began goes on to its real end when the pane leaves the
// screen, and the caller hears that end: a made bond is completed, a refused
// one failed with the stack's reason.
TEST_F(AppOperations, APairingGoesOnAfterItsPaneIsClosed)
{
    auto handle = pairing_after_its_pane_closed();
    EXPECT_EQ(harness.poll_until_done(handle),
              PollOutcome::completed(handle, "Pocket Phone is paired and connected."));
    EXPECT_TRUE(paired(pocket_phone));
    EXPECT_FALSE(app->operation_executor().operation_running());
}

TEST_F(AppOperations, APairingRefusedAfterItsPaneIsClosedFailsWithItsReason)
{
    machine->fail_call("bluez.pair.complete", "Authentication Rejected", 1);
    auto handle = pairing_after_its_pane_closed();
    EXPECT_EQ(harness.poll_until_done(handle),
              PollOutcome::failed(handle, "device_local_operation_failed",
                                  "Could not pair Pocket Phone: Authentication Rejected. Check that it is awake and in "
                                  "pairing mode, then retry."));
    EXPECT_FALSE(paired(pocket_phone));
    EXPECT_FALSE(app->operation_executor().operation_running());
}

// Going back to the section while its pane still works shows that pane,
// with the work under way, not a second one beside it.
TEST_F(AppOperations, ReturningToASectionShowsThePaneStillAtWork)
{
    auto handle = start_held_pairing();
    ASSERT_TRUE(harness.start_action("settings.section:sound", "open").has_value());
    harness.run_until_settled(20);
    ASSERT_TRUE(harness.start_action("settings.section:bluetooth", "open").has_value());
    harness.run_until_settled(20);
    EXPECT_EQ(bluetooth_pane().model().pairing_device(), std::string(pocket_phone));
    EXPECT_TRUE(shows("Pairing Pocket Phone\u2026 Security prompts appear in system UI."));
    machine->finish_long_calls();
    EXPECT_EQ(harness.poll_until_done(handle),
              PollOutcome::completed(handle, "Pocket Phone is paired and connected."));
}

// A firmware installation goes on after its pane is closed; the caller hears
// how it ended, and the firmware written is the new one (which this device
// runs from its next restart).
TEST_F(AppOperations, AFirmwareInstallEndsTrulyAfterItsPaneIsClosed)
{
    auto version = [&] {
        return machine->query<std::string>("test.firmware", [](const sim::Json& state) -> vesk::Result<std::string> {
            const auto& device = state.at("firmware").at("devices").at(0);
            return device.value("installed_version", device.at("version")).get<std::string>();
        });
    };
    struct Case {
        std::optional<std::string> refusal;
        std::string outcome;
        std::string version;
    };
    const Case cases[] = {
        {"The device did not accept the image", "failed: Firmware installation failed: The device did not accept "
                                                "the image", "3.05"},
        {std::nullopt, "completed: Firmware installation finished.", "3.08"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.outcome);
        ASSERT_TRUE(harness.start_action("settings.section:updates", "open").has_value());
        // The pane reads the machine before it takes a command.
        ASSERT_TRUE(harness.run_until([&] {
            auto found = harness.find_by_type("UpdatesPane");
            return !found.empty() && !dynamic_cast<panes::UpdatesPane*>(found.front())->model().busy();
        }));
        if (c.refusal)
            machine->fail_call("firmware.install.device", *c.refusal, 1);
        auto start = harness.start_operation(effect, actions::update_operation_id, R"("InstallFirmware")");
        ASSERT_TRUE(started(start));
        // The pane has begun the installation and has not reported yet.
        ASSERT_TRUE(app->status_cell().get().is_pending_with(
            actions::operation_key(actions::update_operation_id, actions::UpdateOperation{
                                                                     actions::UpdateOperation::InstallFirmware{}})));
        ASSERT_TRUE(harness.start_action("settings.section:sound", "open").has_value());
        auto outcome = harness.poll_until_done(start.handle);
        std::string said = "pending";
        if (const auto* done = std::get_if<PollOutcome::Completed>(&outcome.value))
            said = "completed: " + done->message;
        else if (const auto* failed = std::get_if<PollOutcome::Failed>(&outcome.value))
            said = "failed: " + failed->message;
        EXPECT_EQ(said, c.outcome);
        EXPECT_EQ(version(), c.version);
        EXPECT_EQ(app->current_pane(), PaneId::from_slug("sound"));
        machine->clear_faults();
    }
}

// Forty preference changes started before anyone polls, with no frame
// between them: each is stored, one after another, and answered with its
// own outcome. A handle whose outcome was collected, and one never issued,
// are errors, never "still running".
TEST_F(AppOperations, FortyOperationsStartedWithoutPollingAreEachAnswered)
{
    std::vector<vesk_ui::OperationHandle> handles;
    for (int i = 0; i < 40; ++i) {
        auto start = harness.action_host().start_action(
            harness.root(), "settings.section:accessibility", "sticky-keys",
            *vesk_ui::ActionHost::args_from_json(i % 2 == 0 ? R"({"value":true})" : R"({"value":false})"));
        ASSERT_TRUE(start.has_value()) << start.error().text;
        ASSERT_TRUE(started(*start)) << i;
        handles.push_back(start->handle);
    }
    for (std::size_t i = 0; i < handles.size(); ++i) {
        const auto answer = harness.poll_until_done(handles[i]);
        const auto* done = std::get_if<PollOutcome::Completed>(&answer.value);
        ASSERT_NE(done, nullptr) << i;
        EXPECT_EQ(done->message, i % 2 == 0 ? "Sticky keys turned on." : "Sticky keys turned off.") << i;
    }
    auto collected = harness.action_host().poll_handle(harness.root(), handles.front(), false);
    ASSERT_FALSE(collected.has_value());
    EXPECT_THAT(collected.error().text, ::testing::HasSubstr("its outcome was already collected"));
    auto never = harness.action_host().poll_handle(harness.root(), vesk_ui::OperationHandle{1, 2}, false);
    ASSERT_FALSE(never.has_value());
    EXPECT_THAT(never.error().text, ::testing::HasSubstr("never started here"));
}

// Off screen, a pane at work still brings the loop round when it asks to
// be: the installation's events wake nobody, the pane looks for them on a
// deadline of its own.
TEST_F(AppOperations, APaneAtWorkOffScreenKeepsItsWakeDeadline)
{
    auto delays = sim::Delays::none();
    delays.firmware_step = std::chrono::minutes(10);
    machine->set_delays(delays);
    ASSERT_TRUE(harness.start_action("settings.section:updates", "open").has_value());
    ASSERT_TRUE(harness.run_until([&] {
        auto found = harness.find_by_type("UpdatesPane");
        return !found.empty() && !dynamic_cast<panes::UpdatesPane*>(found.front())->model().busy();
    }));
    auto start = harness.start_operation(effect, actions::update_operation_id, R"("InstallFirmware")");
    ASSERT_TRUE(started(start));
    ASSERT_TRUE(harness.start_action("settings.section:about", "open").has_value());
    harness.run_until_settled(20);
    ASSERT_EQ(app->current_pane(), PaneId::from_slug("about"));
    EXPECT_TRUE(harness.poll(start.handle).is_none());
    const auto wanted = app->next_wake_deadline();
    ASSERT_TRUE(wanted.has_value());
    EXPECT_LE(*wanted, vesk_ui::Clock::now() + std::chrono::seconds(1));
}

// A command no pane has begun is withdrawn: nothing was changed, so the
// answer is cancelled at once.
TEST_F(AppOperations, ACommandNotYetTakenIsWithdrawnOnCancel)
{
    // Straight to the host, with no frame in between for the pane to run.
    auto start = harness.action_host().start_operation(harness.root(), effect, actions::bluetooth_operation_id,
                                                       power_off);
    ASSERT_TRUE(started(start));
    EXPECT_TRUE(std::holds_alternative<PollOutcome::Cancelled>(harness.poll(start.handle, true).value));
    harness.run_until_settled(20);
    EXPECT_TRUE(powered());
    EXPECT_FALSE(app->operation_executor().operation_running());
}

// A request that leaves out a required argument is refused before anything
// reads it as false or 0; the machine is left as it was.
TEST_F(AppOperations, ARequiredArgumentLeftOutIsRefusedByName)
{
    struct Case {
        std::string_view section;
        std::string_view verb;
        std::function<std::string()> machine_state;
    };
    const Case cases[] = {
        {"bluetooth", "bluetooth", [&] { return fmt::format("{}", services.bluez->is_powered().value()); }},
        {"network", "wifi", [&] { return fmt::format("{}", services.network->get_wifi().value()); }},
        {"displays", "brightness", [&] { return fmt::format("{}", services.display->get_brightness().value()); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.verb);
        const std::string before = c.machine_state();
        auto start = harness.start_action("settings.section:" + std::string(c.section), c.verb, {});
        ASSERT_FALSE(start.has_value());
        EXPECT_THAT(start.error().text, ::testing::HasSubstr("the argument `value` is missing"));
        harness.run_until_settled(20);
        EXPECT_EQ(c.machine_state(), before);
        EXPECT_FALSE(app->operation_executor().operation_running());
    }
}

// With the adapter off, finding and connecting devices are refused before
// they reach the pane, in one sentence about the adapter, and the pane
// offers neither.
TEST_F(AppOperations, FindingAndConnectingWaitForTheAdapter)
{
    ASSERT_TRUE(services.bluez->set_powered(false));
    const std::pair<std::string, std::string_view> requests[] = {
        {"settings.section:bluetooth", "scan"},
        {"settings.bluetooth-device:" + std::string(office_mouse), "connect"},
    };
    for (const auto& [resource, verb] : requests) {
        SCOPED_TRACE(verb);
        auto start = harness.start_action(resource, verb);
        ASSERT_TRUE(start.has_value()) << start.error().text;
        // The adapter is read off the interface thread: the refusal comes
        // with the poll.
        EXPECT_EQ(testing::poll_until_answered(harness, start->handle),
                  PollOutcome::failed(start->handle, "device_local_operation_failed",
                                      "Bluetooth is off; turn it on first."));
        EXPECT_FALSE(app->operation_executor().operation_running());
        EXPECT_EQ(app->device_local_command_cell().get(), DeviceLocalCommand::none());
    }

    ASSERT_TRUE(harness.start_action("settings.section:bluetooth", "open").has_value());
    harness.run_until_settled(20);
    const std::string mouse_connect = "settings.bluetooth.connect." + panes::bluetooth_device_id(office_mouse);
    for (const std::string& id : {std::string("settings.bluetooth.scan"), mouse_connect}) {
        auto* button = harness.find_by_id(id);
        ASSERT_NE(button, nullptr) << id;
        EXPECT_FALSE(button->is_enabled()) << id;
    }
    // Once it is on again, both are offered: the pane's worker turns it
    // on, and the page follows its answer.
    ASSERT_TRUE(harness.click_id("bluetooth.toggle"));
    EXPECT_TRUE(harness.run_until([&] {
        return harness.find_by_id("settings.bluetooth.scan")->is_enabled() &&
               harness.find_by_id(mouse_connect)->is_enabled();
    }));
    ASSERT_TRUE(powered());
}

// Every provider change started through the host completes with a sentence
// saying what it did.
TEST_F(AppOperations, ProviderChangesSayWhatTheyDid)
{
    // Made beside the window: started, then answered when polled.
    auto run = [&](const std::string& payload) -> std::string {
        auto started = harness.start_operation(effect, actions::agent_provider_operation_id, payload);
        if (!std::holds_alternative<StartOutcome::Started>(started.outcome.value))
            return "not started";
        auto outcome = harness.poll_until_done(started.handle);
        const auto* done = std::get_if<vesk_ui::PollOutcome::Completed>(&outcome.value);
        return done != nullptr ? done->message : "not completed";
    };
    auto said = [](std::string message) { return message; };
    ASSERT_EQ(run(R"({"Add":{"protocol":"anthropic"}})"), said("Added an Anthropic provider."));
    const auto config = agent_provider_config::ProviderConfig::load();
    ASSERT_FALSE(config.profiles.empty());
    const std::string id = config.profiles.back().id;
    struct Case {
        std::string payload;
        std::string message;
    };
    const Case cases[] = {
        {R"({"SetDetails":{"id":")" + id + R"(","label":"Work","endpoint":"https://api.example.com","model":null}})",
         "Saved the details of Work."},
        {R"({"SetEnabled":{"id":")" + id + R"(","enabled":false}})", "Turned off Work."},
        {R"({"SetEnabled":{"id":")" + id + R"(","enabled":true}})", "Turned on Work."},
        {R"({"Remove":{"id":")" + id + R"("}})", "Removed Work."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(run(c.payload), said(c.message)) << c.payload;
}

// Opening a pane, and a change of a setting the open pane shows, each
// complete with a sentence saying what was done.
TEST_F(AppOperations, OpeningAndChangesTakenByTheOpenPaneSayWhatTheyDid)
{
    auto opened = harness.start_action("settings.section:keyboard_shortcuts", "open");
    ASSERT_TRUE(opened.has_value()) << opened.error().text;
    EXPECT_EQ(opened->outcome,
              StartOutcome::completed(vesk_ui::OperationResult{{}, std::string("Opened Keyboard Shortcuts.")}));
    harness.run_until_settled(20);
    ASSERT_EQ(app->current_pane(), settings::sections::keyboard_shortcuts);

    // The switch, turned one way and back.
    for (int turn = 0; turn < 2; ++turn) {
        auto changed = harness.start_action("settings.section:keyboard_shortcuts", "vim-mode");
        ASSERT_TRUE(changed.has_value()) << changed.error().text;
        // Stored beside the interface thread: said once it was.
        EXPECT_THAT(settings::testing::ended_in_words(harness, *changed),
                    ::testing::MatchesRegex("completed: Vim navigation \\(H J K L\\) turned (on|off)\\."))
            << turn;
    }
}

// With Agent Models open, its buttons are listed as controls another
// component can press, like every other pane's.
TEST_F(AppOperations, AgentModelsButtonsAreListedAndCanBeInvoked)
{
    ASSERT_TRUE(harness.start_action("settings.section:agent_models", "open").has_value());
    harness.run_until_settled(20);
    ASSERT_EQ(app->current_pane(), settings::sections::agent_models);
    std::vector<std::string> ids;
    for (const auto& resource : harness.action_host().list_resources(harness.root()))
        ids.push_back(resource.id);
    EXPECT_THAT(ids, ::testing::IsSupersetOf({"vesk.control:agent-models-add-anthropic",
                                              "vesk.control:agent-models-add-openai"}));

    auto pressed = harness.start_action("vesk.control:agent-models-add-anthropic", "invoke");
    ASSERT_TRUE(pressed.has_value()) << pressed.error().text;
    // The change is made beside the window and answered when it is in.
    ASSERT_TRUE(std::holds_alternative<StartOutcome::Started>(pressed->outcome.value));
    EXPECT_TRUE(std::holds_alternative<vesk_ui::PollOutcome::Completed>(
        harness.poll_until_done(pressed->handle).value));
    harness.run_until_settled(20);
    // Beside the provider of the machine's own model server, if it has one.
    const auto config = agent_provider_config::ProviderConfig::load();
    EXPECT_EQ(std::ranges::count_if(config.profiles,
                                    [](const auto& profile) {
                                        return profile.protocol == agent_provider_config::ProviderProtocol::Anthropic;
                                    }),
              1);
}

} // namespace
} // namespace settings

namespace settings {
namespace {

// Bluetooth that could not be read when its pane was built: an open of the
// pane already on screen reads it again, so a service that came back is
// seen without leaving the pane, and its devices can be asked for.
TEST_F(AppOperations, AnOpenOfThePaneOnScreenReadsItsServiceAgain)
{
    machine->fail_call("bluez.is_powered", "Bluetooth is unavailable on this device", 1);
    app->select_pane(sections::bluetooth);
    ASSERT_TRUE(harness.run_until([&] { return !bluetooth_pane().model().reading(); }));
    ASSERT_FALSE(bluetooth_pane().model().known());

    auto open = harness.start_action("settings.section:bluetooth", "open");
    ASSERT_TRUE(open.has_value());
    ASSERT_TRUE(harness.run_until([&] { return bluetooth_pane().model().known(); }));

    auto pair = harness.start_action("settings.bluetooth-device:" + std::string(pocket_phone), "pair");
    ASSERT_TRUE(pair.has_value()) << pair.error().text;
    EXPECT_TRUE(started(*pair));
}

// A device the catalogue has not listed yet (it appeared after the last
// read) is not refused as no resource: the request is judged against a
// fresh read of the service, and one that is not there is refused with a
// sentence.
TEST_F(AppOperations, ARequestForADeviceNotListedYetIsJudgedAgainstAFreshRead)
{
    auto start = harness.start_action("settings.bluetooth-device:/org/bluez/hci0/dev_00_00_00_00_00_00", "pair");
    ASSERT_TRUE(start.has_value()) << start.error().text;
    EXPECT_EQ(testing::refusal_of(harness, *start), "Bluetooth device is no longer available");
    EXPECT_FALSE(harness.start_action("settings.bluetooth-device:elsewhere", "pair").has_value());
}

} // namespace
} // namespace settings
