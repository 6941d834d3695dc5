// The Network pane's buttons, switches and operations while the service
// they call is held: the click or the start returns at once, the control
// shows that its change is out (an operation stays pending), and the
// service's answer is shown when it comes. The stand-in network records any
// call made on the window's thread.

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "actions/operation_encoding.hpp"
#include "network_fixture.hpp"
#include "vesk_ui/widgets/button.hpp"
#include "vesk_ui/widgets/toggle.hpp"

namespace held_service {
namespace {

using network_fixture::NetworkApp;

const std::string harbour = "5b0c4d2e-8f0a-4c55-9e1b-2a7d1f3c6e01";
const std::string wired = "c1d2e3f4-0a1b-4c2d-8e3f-4a5b6c7d8e23";
constexpr const char* refusal = "NetworkManager refused the change";

// Lets the held call go however the test ends.
struct Released {
    network_fixture::GatedNetwork& gate;
    ~Released() { gate.release(); }
};

bool profile_saved(NetworkApp& net, const std::string& uuid)
{
    const auto profiles = net.view.network->list_saved_network_profiles().value();
    return std::ranges::any_of(profiles, [&](const auto& p) { return p.uuid == uuid; });
}

bool autoconnects(NetworkApp& net, const std::string& uuid)
{
    const auto profiles = net.view.network->list_saved_network_profiles().value();
    for (const auto& profile : profiles)
        if (profile.uuid == uuid)
            return profile.autoconnect;
    return false;
}

bool vpn_active(NetworkApp& net, const std::string& name)
{
    const auto vpns = net.view.network->list_vpn_connections().value();
    for (const auto& vpn : vpns)
        if (vpn.name == name)
            return vpn.active;
    return false;
}

struct Case {
    const char* name;
    // Brings the pane to where the click is offered.
    std::function<bool(NetworkApp&)> prepare;
    // The service call the click makes, held until the test releases it.
    const char* call;
    // The control clicked; it is disabled while the call is out.
    std::string control;
    // The status line (or the line under the button, for a button that
    // opens something) while the call is out, and after its answer.
    const char* pending;
    const char* done;
    const char* failed;
    // What the machine holds after a successful call.
    std::function<bool(NetworkApp&)> changed;
};

std::vector<Case> cases()
{
    return {
        {"auto-connect", [](NetworkApp&) { return true; }, "set_network_autoconnect",
         "settings.network.profile.autoconnect." + harbour, "", "",
         "Could not update Harbour Lane: NetworkManager refused the change",
         [](NetworkApp& net) { return !autoconnects(net, harbour); }},
        {"forget",
         [](NetworkApp& net) {
             // The first click asks; the one that forgets comes a moment
             // later, as no second click of a double-click does.
             const bool asked = net.press("settings.network.profile.forget." + harbour);
             net.harness.advance(vesk_ui::double_click_time);
             return asked;
         },
         "forget_network_profile", "settings.network.profile.forget." + harbour, "Forgetting Harbour Lane\u2026",
         "Forgot Harbour Lane.", "Could not forget Harbour Lane: NetworkManager refused the change",
         [](NetworkApp& net) { return !profile_saved(net, harbour); }},
        {"IPv4",
         [](NetworkApp& net) {
             return net.press("settings.network.ipv4.automatic") &&
                    net.type_into("network.ipv4.address", "192.0.2.10/24");
         },
         "configure_ipv4", "settings.network.ipv4.apply", "Applying IP settings to Wired connection 1\u2026",
         "Applied IP settings to Wired connection 1.",
         "IP settings were not applied: NetworkManager refused the change",
         [](NetworkApp& net) {
             auto ipv4 = net.view.network->connection_profile_settings(wired).value().ipv4;
             return ipv4 && !ipv4->automatic;
         }},
        {"connection policy",
         [](NetworkApp& net) {
             return net.press("settings.network.advanced") &&
                    net.type_into("network.profile.proxy", "http://wpad.harbour.example/proxy.pac");
         },
         "configure_connection_policy_patch", "settings.network.profile.policy." + harbour,
         "Applying connection policy to Harbour Lane\u2026", "Applied advanced policy to Harbour Lane.",
         "Policy was not applied: NetworkManager refused the change",
         [](NetworkApp& net) {
             return net.view.network->connection_profile_settings(harbour).value().proxy_url ==
                    "http://wpad.harbour.example/proxy.pac";
         }},
        {"hotspot",
         [](NetworkApp& net) { return net.type_into("network.hotspot.password", "harbour-hotspot"); },
         "configure_hotspot", "settings.network.hotspot.apply", "Starting hotspot\u2026", "Hotspot is active.",
         "Hotspot failed: NetworkManager refused the change",
         [](NetworkApp& net) { return net.view.network->get_radio_state().value().hotspot_active; }},
        // A VPN switch tells its outcome by its position alone.
        {"VPN", [](NetworkApp&) { return true; }, "set_vpn_connection", "settings.network.vpn.\"kelvo.x\"", "", "", "",
         [](NetworkApp& net) { return vpn_active(net, "kelvo.x"); }},
        {"sign-in page",
         [](NetworkApp& net) {
             // Off the cable, on the café's network, which asks for a sign-in.
             return net.view.network->set_wired(false) &&
                    net.view.network->connect_wifi("Corner Cafe Guest", std::nullopt) &&
                    net.press("settings.network.refresh");
         },
         "captive_portal_uri", "settings.network.captive-portal", "Opening the sign-in page\u2026",
         "Opened the sign-in page in your browser.",
         "Could not open network sign-in: NetworkManager refused the change",
         [](NetworkApp& net) {
             return net.opened_uris == std::vector<std::string>{"http://portal.cornercafe.example/login"};
         }},
    };
}

// Where a case tells how it went: the line under "Open sign-in page", the
// pane's status line for the others.
std::optional<std::string> told(NetworkApp& net, const Case& c)
{
    if (c.control == "settings.network.captive-portal")
        return net.pane().model().portal_line();
    return net.pane().model().status_line();
}

bool enabled(NetworkApp& net, const std::string& id)
{
    auto* widget = net.harness.find_by_id(id);
    return widget != nullptr && widget->is_enabled();
}

// One click of a case, with the call answering or refusing.
void click_while_held(const Case& c, bool fails)
{
    NetworkApp net;
    ASSERT_TRUE(c.prepare(net));
    ASSERT_TRUE(enabled(net, c.control));
    if (fails)
        net.machine->fail_call(std::string("network.") + c.call, refusal);
    const auto status_before = told(net, c);
    auto* toggle = dynamic_cast<vesk_ui::Toggle*>(net.harness.find_by_id(c.control));
    const bool was_on = toggle != nullptr && toggle->value();

    net.gate->hold(c.call);
    Released released{*net.gate};
    ASSERT_TRUE(net.harness.click_id(c.control));
    net.harness.run_until_settled(20);
    ASSERT_EQ(net.gate->interface_thread_calls(), std::vector<std::string>{});
    ASSERT_TRUE(net.gate->wait_for_waiter());
    // The frames go on while the call is out, and the control says so.
    net.harness.run_until_settled(20);
    EXPECT_FALSE(enabled(net, c.control));
    if (*c.pending != '\0') {
        EXPECT_EQ(told(net, c), c.pending);
    } else {
        EXPECT_EQ(told(net, c), status_before);
    }

    net.gate->release();
    net.settle();
    const char* outcome = fails ? c.failed : c.done;
    if (*outcome != '\0') {
        EXPECT_EQ(told(net, c), outcome);
    } else {
        EXPECT_EQ(told(net, c), status_before);
    }
    EXPECT_EQ(c.changed(net), !fails);
    // The row stands ready again, unless it went with its profile; a switch
    // shows what the machine holds: the request, or what was there before
    // when it was refused.
    if (net.harness.find_by_id(c.control) != nullptr) {
        EXPECT_TRUE(enabled(net, c.control));
        if (toggle != nullptr) {
            EXPECT_EQ(dynamic_cast<vesk_ui::Toggle*>(net.harness.find_by_id(c.control))->value(),
                      fails ? was_on : !was_on);
        }
    }
    EXPECT_EQ(net.gate->interface_thread_calls(), std::vector<std::string>{});
}

TEST(NetworkHeldService, AClickReturnsWhileItsCallIsOutAndShowsTheAnswerWhenItComes)
{
    for (bool fails : {false, true})
        for (const auto& c : cases()) {
            SCOPED_TRACE(std::string(c.name) + (fails ? " (refused)" : ""));
            click_while_held(c, fails);
        }
}

struct OperationCase {
    const char* payload;
    const char* call;
    // The switch that carries the change, disabled while it is out; none
    // for a request that needs no change.
    const char* control;
    const char* done;
    const char* failed;
};

std::string message_of(const vesk_ui::PollOutcome& outcome)
{
    if (const auto* done = std::get_if<vesk_ui::PollOutcome::Completed>(&outcome.value))
        return "ok: " + done->message;
    if (const auto* failed = std::get_if<vesk_ui::PollOutcome::Failed>(&outcome.value))
        return "failed: " + failed->message;
    if (std::holds_alternative<vesk_ui::PollOutcome::None>(outcome.value))
        return "pending";
    return "cancelled";
}

void start_while_held(const OperationCase& c, bool fails)
{
    NetworkApp net;
    if (fails)
        net.machine->fail_call(std::string("network.") + c.call, refusal);
    net.gate->hold(c.call);
    Released released{*net.gate};
    auto start = net.harness.start_operation(1, settings::actions::network_operation_id, c.payload);
    ASSERT_TRUE(std::holds_alternative<vesk_ui::StartOutcome::Started>(start.outcome.value));
    net.harness.run_until_settled(20);
    ASSERT_EQ(net.gate->interface_thread_calls(), std::vector<std::string>{});
    ASSERT_TRUE(net.gate->wait_for_waiter());
    net.harness.run_until_settled(20);
    EXPECT_EQ(message_of(net.harness.poll(start.handle)), "pending");
    if (*c.control != '\0') {
        EXPECT_FALSE(enabled(net, c.control));
    }

    net.gate->release();
    EXPECT_EQ(message_of(net.harness.poll_until_done(start.handle)), fails ? c.failed : c.done);
    net.settle();
    if (*c.control != '\0') {
        EXPECT_TRUE(enabled(net, c.control));
    }
    EXPECT_EQ(net.gate->interface_thread_calls(), std::vector<std::string>{});
}

TEST(NetworkHeldService, AnOperationStaysPendingWhileItsCallIsOutThenGetsItsTrueOutcome)
{
    const OperationCase cases[] = {
        {R"({"SetAirplaneMode":{"enabled":true}})", "set_airplane_mode", "settings.network.airplane",
         "ok: Airplane mode enabled.", "failed: Could not change airplane mode: NetworkManager refused the change"},
        {R"({"SetWifiEnabled":{"enabled":false}})", "set_wifi", "network.wifi", "ok: Wi-Fi disabled.",
         "failed: Could not change Wi-Fi power: NetworkManager refused the change"},
        {R"("Refresh")", "list_wifi_networks", "", "ok: Network list refreshed.",
         "failed: Could not refresh network list: NetworkManager refused the change"},
        {R"("RunDiagnostics")", "connection_diagnostics", "", "ok: Network diagnostics completed.",
         "failed: Diagnostics unavailable: NetworkManager refused the change"},
        // The state in force is read again before it is answered; when it
        // cannot be read, the request fails instead of being taken for done.
        {R"({"SetAirplaneMode":{"enabled":false}})", "get_wifi", "", "ok: Airplane mode is already off.",
         "failed: Could not change airplane mode: NetworkManager refused the change"},
    };
    for (bool fails : {false, true})
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.payload) + (fails ? " (refused)" : ""));
            start_while_held(c, fails);
        }
}

} // namespace
} // namespace held_service
