// The Network pane on the whole road: operations started through the action
// host are checked by the application, taken by the pane as commands,
// carried out on the simulated machine and polled to their outcome; the
// pane's switches start the same operations when clicked.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>

#include <sstream>

#include <string>
#include <string_view>

#include "actions/operation_encoding.hpp"
#include "network_fixture.hpp"
#include "vesk_ui/widgets/toggle.hpp"

namespace {

using network_fixture::NetworkApp;
using vesk_ui::PollOutcome;
using vesk_ui::StartOutcome;

// The same number goes into each start_operation call in this file. Polling goes by the handle
// that the start returns, not by this number.
constexpr std::uint8_t effect = 1;

// One reading of the machine's five switches. All fields are bool and the tables fill them by
// position, so {true, false, false, false, true} means Wi-Fi and mobile broadband on and the rest
// off. Reordering the fields would still compile and silently change what each row expects, and
// what machine() returns.
struct MachineState {
    bool wifi;
    bool wired;
    bool airplane;
    bool hotspot;
    bool mobile;
};

// GoogleTest builds a fresh fixture for each TEST_F, so no test sees a machine that another one
// changed. Within one test the rows of a table share the same app, and state carries over from row
// to row.
class NetworkOperations : public ::testing::Test {
protected:
    NetworkApp net;

    // Asks the services themselves, not the pane, so a comparison shows what the machine holds and
    // not what a switch displays. Each read is unwrapped with value(), so take the reading while
    // no fault is set on these calls.
    MachineState machine()
    {
        auto radios = net.view.network->get_radio_state().value();
        auto wired = net.view.network->get_wired().value();
        // The wired reading may be empty; that counts as wired off.
        return {net.view.network->get_wifi().value(), wired && wired->enabled, radios.airplane_mode,
                radios.hotspot_active, radios.mobile_enabled};
    }

    // Carries one request from start to answer and lets the app settle, so callers can read the
    // machine, the widgets and the status cell straight afterwards.
    PollOutcome run(std::string_view payload)
    {
        auto start = net.harness.start_operation(effect, settings::actions::network_operation_id, payload);
        // A request refused at the start has nothing to poll. Its text is turned into a failed
        // outcome, so a row that expected something else prints the reason instead of waiting for
        // an answer.
        if (auto* failed = std::get_if<StartOutcome::Failed>(&start.outcome.value))
            return PollOutcome::failed(start.handle, "refused", failed->text);
        auto outcome = settings::testing::poll_until_answered(net.harness, start.handle);
        net.settle();
        return outcome;
    }

    // Folds an outcome into one line that a table can hold: a completed "Wi-Fi disabled." becomes
    // "ok: Wi-Fi disabled.". Anything neither completed nor failed gives "no outcome", which
    // matches no row.
    static std::string message_of(const PollOutcome& outcome)
    {
        if (const auto* done = std::get_if<PollOutcome::Completed>(&outcome.value))
            return "ok: " + done->message;
        if (const auto* failed = std::get_if<PollOutcome::Failed>(&outcome.value))
            return "failed: " + failed->message;
        return "no outcome";
    }

    // The SIM is ready, so mobile broadband may be switched on.
    void unlock_sim()
    {
        auto pin = vesk::SecretString("1234");
        // On failure ASSERT_TRUE marks the test failed but returns from this helper only; the
        // calling test runs on.
        ASSERT_TRUE(net.view.modem->unlock_mobile_sim_on("/org/freedesktop/ModemManager1/SIM/0", pin));
    }
};

TEST_F(NetworkOperations, EveryVariantRunsToItsOutcomeOnTheMachine)
{
    unlock_sim();
    struct Case {
        std::string_view payload;
        // Compared as a prefix, so the hotspot row can stop after the colon and leave the
        // machine's own wording open.
        std::string_view outcome;
        // The whole state, not just the switch asked for, so a row also catches a side effect.
        // Switching airplane mode on takes Wi-Fi and mobile broadband from on to off, and
        // switching it off brings both back, while wired stays off throughout.
        MachineState after;
    };
    // In order: each row starts from the machine the row before left.
    const Case cases[] = {
        {R"("Refresh")", "ok: Network list refreshed.", {true, true, false, false, false}},
        {R"("RunDiagnostics")", "ok: Network diagnostics completed.", {true, true, false, false, false}},
        {R"({"SetMobileBroadband":{"enabled":true}})", "ok: Mobile broadband enabled.", {true, true, false, false, true}},
        {R"({"SetWiredEnabled":{"enabled":false}})", "ok: Wired networking disabled.", {true, false, false, false, true}},
        {R"({"SetWifiEnabled":{"enabled":false}})", "ok: Wi-Fi disabled.", {false, false, false, false, true}},
        {R"({"SetWifiEnabled":{"enabled":true}})", "ok: Wi-Fi enabled.", {true, false, false, false, true}},
        // Airplane mode holds Wi-Fi and mobile broadband off while it lasts.
        {R"({"SetAirplaneMode":{"enabled":true}})", "ok: Airplane mode enabled.", {false, false, true, false, false}},
        {R"({"SetAirplaneMode":{"enabled":false}})", "ok: Airplane mode disabled.", {true, false, false, false, true}},
        // The hotspot has no name and password yet: the machine says so.
        {R"({"SetHotspot":{"enabled":true}})", "failed: Could not change the hotspot: ", {true, false, false, false, true}},
    };
    for (const auto& c : cases) {
        auto message = message_of(run(c.payload));
        EXPECT_TRUE(message.starts_with(c.outcome)) << c.payload << " gave " << message;
        auto now = machine();
        EXPECT_EQ(now.wifi, c.after.wifi) << c.payload;
        EXPECT_EQ(now.wired, c.after.wired) << c.payload;
        EXPECT_EQ(now.airplane, c.after.airplane) << c.payload;
        EXPECT_EQ(now.hotspot, c.after.hotspot) << c.payload;
        EXPECT_EQ(now.mobile, c.after.mobile) << c.payload;
        // Holds for the failing row too: once an operation has been answered, the app's own status
        // must be back at idle.
        EXPECT_EQ(net.app->status_cell().get(), settings::OperationStatus::idle()) << c.payload;
    }
}

TEST_F(NetworkOperations, ARequestForTheStateInForceSucceedsAtOnce)
{
    struct Case {
        std::string_view payload;
        std::string_view outcome;
    };
    const Case cases[] = {
        {R"({"SetWifiEnabled":{"enabled":true}})", "ok: Wi-Fi is already on."},
        {R"({"SetWiredEnabled":{"enabled":true}})", "ok: Wired networking is already on."},
        {R"({"SetAirplaneMode":{"enabled":false}})", "ok: Airplane mode is already off."},
        {R"({"SetHotspot":{"enabled":false}})", "ok: Hotspot is already off."},
        {R"({"SetMobileBroadband":{"enabled":false}})", "ok: Mobile broadband is already off."},
    };
    for (const auto& c : cases) {
        // Started here and not through run(), because the start itself is under test: a request
        // that needs no change is still accepted, and its answer comes by polling.
        auto start = net.harness.start_operation(effect, settings::actions::network_operation_id, c.payload);
        ASSERT_TRUE(std::holds_alternative<StartOutcome::Started>(start.outcome.value)) << c.payload;
        // The pane reads the state again on its worker and answers as soon
        // as that read is taken, without a change sent to the machine.
        EXPECT_EQ(message_of(settings::testing::poll_until_answered(net.harness, start.handle)), c.outcome)
            << c.payload;
    }
}

TEST_F(NetworkOperations, BadRequestsAreRefusedAndChangeNothing)
{
    struct Case {
        std::string_view payload;
        std::string_view refusal;
    };
    const Case cases[] = {
        {R"({"SetWifiEnabled":{}})", "missing field `enabled`"},
        {R"({"SetAirplaneMode":{"enabled":1}})", "invalid type"},
        {R"("Reboot")", "unknown variant `Reboot`"},
        {R"({"SetHotspot":{"on":true}})", "missing field `enabled`"},
        {R"(not json)", ""},
    };
    const auto before = machine();
    for (const auto& c : cases) {
        auto start = net.harness.start_operation(effect, settings::actions::network_operation_id, c.payload);
        auto* failed = std::get_if<StartOutcome::Failed>(&start.outcome.value);
        // The refusal must be in the start's own outcome, before any polling. The assertion also
        // guards the next line, which reads through the pointer.
        ASSERT_NE(failed, nullptr) << c.payload;
        EXPECT_NE(failed->text.find(c.refusal), std::string::npos) << c.payload << " gave " << failed->text;
        // Gives the app frames to act in, so a change let through by mistake has a chance to reach
        // the machine before the second reading.
        net.harness.run_until_settled(8);
    }
    const auto after = machine();
    EXPECT_EQ(after.wifi, before.wifi);
    EXPECT_EQ(after.wired, before.wired);
    EXPECT_EQ(after.airplane, before.airplane);
    EXPECT_EQ(after.hotspot, before.hotspot);
    EXPECT_EQ(after.mobile, before.mobile);
}

TEST_F(NetworkOperations, AFailingMachineEndsTheOperationWithItsSentence)
{
    struct Case {
        std::string_view call;
        std::string_view payload;
        std::string_view outcome;
        // The fields the log line names the failed switch by.
        std::string_view logged;
    };
    // Each switch row asks for the opposite of the state in force, such as Wi-Fi off while it is
    // on. A request for the present state is answered as already done, without the change call
    // that is set to fail.
    const Case cases[] = {
        {"network.set_airplane_mode", R"({"SetAirplaneMode":{"enabled":true}})",
         "failed: Could not change airplane mode: rfkill is blocked",
         R"(message="radio action failed" error="rfkill is blocked" op="airplane" subject="Airplane mode")"},
        {"network.set_hotspot", R"({"SetHotspot":{"enabled":true}})",
         "failed: Could not change the hotspot: rfkill is blocked",
         R"(message="radio action failed" error="rfkill is blocked" op="hotspot" subject="Hotspot")"},
        {"network.set_mobile_broadband", R"({"SetMobileBroadband":{"enabled":true}})",
         "failed: Could not change mobile broadband: rfkill is blocked",
         R"(message="radio action failed" error="rfkill is blocked" op="mobile" subject="Mobile broadband")"},
        {"network.set_wifi", R"({"SetWifiEnabled":{"enabled":false}})",
         "failed: Could not change Wi-Fi power: rfkill is blocked",
         R"(message="radio action failed" error="rfkill is blocked" op="set_wifi" subject="Wi-Fi")"},
        {"network.set_wired", R"({"SetWiredEnabled":{"enabled":false}})",
         "failed: Could not change wired networking: rfkill is blocked",
         R"(message="radio action failed" error="rfkill is blocked" op="set_wired" subject="Wired networking")"},
        {"network.list_wifi_networks", R"("Refresh")", "failed: Could not refresh network list: rfkill is blocked",
         R"(message="rescan failed")"},
        {"network.connection_diagnostics", R"("RunDiagnostics")", "failed: Diagnostics unavailable: rfkill is blocked",
         ""},
    };
    unlock_sim();
    const auto before = machine();
    for (const auto& c : cases) {
        std::ostringstream log;
        auto previous = spdlog::default_logger();
        // The sink keeps a reference to this row's stream, so the previous logger must be back in
        // place before the stream goes out of scope at the end of the row. The _mt sink takes a
        // lock, so lines may come from more than one thread.
        spdlog::set_default_logger(
            std::make_shared<spdlog::logger>("capture", std::make_shared<spdlog::sinks::ostream_sink_mt>(log)));
        net.machine->fail_call(std::string(c.call), "rfkill is blocked", 1);
        EXPECT_EQ(message_of(run(c.payload)), c.outcome) << c.payload;
        // Keeps this row's fault from reaching the next row or the final reading of the machine.
        net.machine->clear_faults();
        spdlog::set_default_logger(previous);
        EXPECT_THAT(log.str(), ::testing::HasSubstr(std::string(c.logged))) << c.payload;
        // A refusal by the machine is an ordinary outcome and must not also be logged as a failed
        // dispatch.
        EXPECT_THAT(log.str(), ::testing::Not(::testing::HasSubstr("network pane dispatch failed")));
    }
    const auto after = machine();
    EXPECT_EQ(after.wifi, before.wifi);
    EXPECT_EQ(after.wired, before.wired);
    EXPECT_EQ(after.airplane, before.airplane);
    // The switches show the machine again.
    EXPECT_EQ(dynamic_cast<vesk_ui::Toggle*>(net.harness.find_by_id("network.wifi"))->value(), before.wifi);
    EXPECT_EQ(dynamic_cast<vesk_ui::Toggle*>(net.harness.find_by_id("settings.network.airplane"))->value(),
              before.airplane);
}

TEST_F(NetworkOperations, ClickingASwitchChangesTheMachine)
{
    unlock_sim();
    struct Case {
        std::string_view id;
        // A pointer to member lets each row name the one field its switch controls;
        // machine().*c.field then reads it from a fresh reading.
        bool MachineState::*field;
        bool after;
    };
    // The order matters, because a click flips whatever is there. Airplane mode goes on and off
    // again first, since it would hold mobile broadband and Wi-Fi off in the later rows.
    const Case cases[] = {
        {"settings.network.airplane", &MachineState::airplane, true},
        {"settings.network.airplane", &MachineState::airplane, false},
        {"settings.network.mobile", &MachineState::mobile, true},
        {"network.wired", &MachineState::wired, false},
        {"network.wired", &MachineState::wired, true},
        {"network.wifi", &MachineState::wifi, false},
        {"network.wifi", &MachineState::wifi, true},
    };
    for (const auto& c : cases) {
        auto* toggle = net.harness.find_by_id(c.id);
        ASSERT_NE(toggle, nullptr) << c.id;
        ASSERT_TRUE(net.harness.click(*toggle)) << c.id;
        net.settle();
        EXPECT_EQ(machine().*c.field, c.after) << c.id;
        // Looked up again after settling, so the check is made on the switch the pane shows now
        // and not through the pointer taken before the click.
        auto* shown = dynamic_cast<vesk_ui::Toggle*>(net.harness.find_by_id(c.id));
        ASSERT_NE(shown, nullptr) << c.id;
        EXPECT_EQ(shown->value(), c.after) << c.id;
        EXPECT_FALSE(std::holds_alternative<settings::OperationStatus::Pending>(net.app->status_cell().get().value)) << c.id;
    }
}

TEST_F(NetworkOperations, SpaceOnAFocusedSwitchChangesTheMachine)
{
    auto* toggle = net.harness.find_by_id("settings.network.airplane");
    ASSERT_NE(toggle, nullptr);
    // The key press names no widget, so the switch must have the focus first. Airplane mode starts
    // off in a fresh fixture, so one press has to leave it on.
    toggle->set_focus(true);
    net.harness.press_key(vesk_ui::Key::Space);
    net.settle();
    EXPECT_TRUE(machine().airplane);
}

} // namespace
