/*
 * Feeds badly typed state documents to the OS action and media services and asks only that the
 * calls come back. Each document becomes an in-memory machine, both sets of services are built
 * over it, and one fixed list of reads and changes is run. Results are dropped on purpose, since
 * an error is as good an answer as an empty list; what fails the test is a crash or an exception
 * that escapes.
 */
#include <gtest/gtest.h>

#include "media/services.hpp"
#include "os_actions/services.hpp"
#include "sim/machine.hpp"
#include "sim/testing.hpp"
#include "vesk_power_mgmt/history.hpp"

namespace {

// State files a person edited badly: every value of the wrong type. The
// services must answer (an error or an empty list), never crash.
constexpr std::string_view damaged[] = {
    R"({"bluetooth": [], "network": 1, "audio": "x", "power": null, "printing": true, "users": [], "time": 3})",
    R"({"bluetooth": {"adapter": 1, "devices": {"a": 1}}, "network": {"wifi": [], "wifi_networks": {"x": 1}}})",
    R"({"bluetooth": {"adapter": {"powered": "yes"}, "devices": [1, null, {"path": 5}, {"path": "/p", "signal": "x"}]}})",
    R"({"network": {"wifi": {"enabled": true}, "wifi_networks": [1, {"ssid": 2, "strength": "x", "in_use": true}],
        "profiles": [null, {"uuid": 1, "ipv4": []}], "vpns": [3], "hotspot": [], "wired": {"interface": 7}}})",
    R"({"modem": {"sims": [1, {"id": "s", "pin": 1234, "attempts_left": "x"}]}})",
    R"({"audio": {"default_sink": "x", "sinks": [1, {"id": -5, "card": "c", "profiles": 3}, {"id": 1e30}],
        "sources": {}, "streams": [{"id": 1, "target": -1, "volume": "loud"}],
        "cards": [{"id": 1, "profiles": [1, {"index": -1}], "active_profile": "x"}], "runtime": 1}})",
    R"({"power": {"battery": {"present": true, "percent": 1000, "charge_control": {"kind": "kernel_stop", "supported": [-1, 101, "x"]}},
        "devices": [1, {"percent": -3}], "profiles": {"available": [1, "turbo"], "active": 5}, "history": {"x": 1}}})",
    R"({"printing": {"queues": [1, {"name": 2, "supplies": [1, {"level": 900}]}], "jobs": [{"id": 1, "completed": -1, "total": 0}],
        "driverless": [5]}, "scanners": {"devices": 3}})",
    R"({"firmware": {"updates": [1, {"device_name": 1, "requirements": "x"}], "history": [null]},
        "users": {"accounts": [1, {"name": "ada", "uid": "x"}], "automatic_login": 3},
        "privacy": {"camera_users": [1, 2], "camera_switch": 9}, "time": {"zone": "../../etc/passwd", "ntp": "on"},
        "display": {"backlight": {"brightness": "bright"}, "ambient_light_sensor": 1}})",
};

// The whole list runs against each document, so a section that is missing is covered along with
// the damaged ones. Some arguments are chosen to reach damaged entries: "/p" is the device whose
// signal is a text, and "s" is the SIM whose pin is a number and whose attempts_left is a text.
TEST(DamagedState, EveryServiceAnswersWithoutCrashing)
{
    for (auto text : damaged) {
        SCOPED_TRACE(text);
        // A new machine for each document keeps the changes made below from reaching the next one.
        // The text itself must still parse, because machine_from panics on a machine it cannot
        // read; the damage has to stay in types and values.
        auto machine = sim::testing::machine_from(text);
        auto s = os_actions::Services::over(machine);
        // Shares the machine with the services above, so the media calls see the state after those
        // have tried their changes, the volume among them.
        auto m = media::Services::over(machine);
        (void)s.bluez->devices();
        (void)s.bluez->set_powered(false);
        (void)s.bluez->connect("/p");
        (void)s.network->list_wifi_networks();
        (void)s.network->get_wired();
        (void)s.network->get_radio_state();
        (void)s.network->connection_diagnostics();
        (void)s.network->list_saved_network_profiles();
        (void)s.network->connection_profile_settings("1");
        (void)s.network->list_vpn_connections();
        (void)s.network->list_hotspot_clients();
        (void)s.network->set_wifi(false);
        (void)s.network->set_airplane_mode(true);
        (void)s.modem->list_mobile_sims();
        (void)s.modem->unlock_mobile_sim_on("s", vesk::SecretString("1234"));
        (void)s.printing->queues();
        (void)s.printing->jobs();
        (void)s.printing->discover_driverless();
        (void)s.printing->scanners();
        (void)s.battery->info().summary();
        (void)s.battery->power_devices();
        (void)s.battery->charge_capability();
        (void)s.power->get_power_profile();
        (void)s.power->available_power_profiles();
        (void)s.display->get_brightness();
        (void)s.display->has_ambient_light_sensor();
        (void)s.audio->get_volume_state();
        (void)s.audio->set_volume(50.0f);
        // Kept in a variable because the signature is worked out from the enumerated graph, where
        // a damaged entry that got through could still do harm.
        auto graph = m.enumerator->enumerate();
        (void)graph.topology_signature();
        (void)m.graph_control->set_device_profile(1, 1);
        (void)m.runtime->capabilities();
        (void)s.time->get_time_sync_status();
        (void)s.time->now_clock(true);
        (void)s.users->automatic_login("ada");
        (void)s.users->create_user("lee", "Lee");
        (void)s.firmware->get_firmware_updates();
        (void)s.firmware->get_firmware_history();
        (void)s.privacy->get_privacy_status();
        (void)vesk_power_mgmt::history::RealBatteryHistory(machine).load_battery_history();
    }
}

} // namespace
