/*
 * Feeds machine states with wrongly typed or out-of-range values to the simulated services and
 * asks only that the calls return. One test goes through a fixed table of hand-written states, the
 * other makes a hundred variants of the seed state by replacing one randomly chosen node in each.
 * Both pass the resulting machine to the same long run of calls, whose results are hardly looked
 * at. What fails a test is therefore a crash, a call that does not return or an exception that
 * escapes.
 */
#include <random>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "media/services.hpp"
#include "os_actions/services.hpp"
#include "sim/machine.hpp"
#include "sim/testing.hpp"
#include "vesk_power_mgmt/history.hpp"
#include "sim_backend/power_history.hpp"
#include "sim_backend/services.hpp"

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

// Calls the services one after another on a single machine, so a later call meets whatever the
// earlier ones managed to change. The casts to void mark results as dropped on purpose, since an
// error is as good an answer as a value here. Some arguments, such as "/p" and "s", match entries
// in the damaged table, so those calls can get beyond the lookup and reach the bad fields beside
// the key. A new service method needs a line here to be covered by both tests.
void exercise(const std::shared_ptr<sim::Machine>& machine)
{
    {
        // The general services and the media services work on the same machine, and both sets are
        // destroyed at the end of this block, before the function returns.
        auto s = sim_backend::services_over(machine);
        auto m = sim_backend::media_services_over(machine);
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
        // The graph is kept so that a signature can be computed from it: odd ids and indexes have
        // to get through the enumeration and then through the code that uses its result.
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
        (void)vesk_power_mgmt::history::SimBatteryHistory(machine).load_battery_history();
        (void)s.bluez->pair("/org/bluez/hci0/dev_7C_04_D0_A1_55_C3");
        (void)s.bluez->forget("/org/bluez/hci0/dev_38_18_4C_5E_21_A7");
        (void)s.network->connect_wifi("Studio 4B", vesk::SecretString("studio-four-bee"));
        (void)s.network->set_hotspot(true);
        (void)s.network->configure_hotspot({"Vesk", vesk::SecretString("long enough"), 0});
        (void)s.network->forget_network_profile("5b0c4d2e-8f0a-4c55-9e1b-2a7d1f3c6e01");
        (void)s.network->create_mobile_profile("Carrier", "internet");
        (void)s.printing->remove_queue("Office_Laser");
        (void)s.printing->cancel_job("Office_Laser-113");
        (void)s.battery->set_charge_limit_checked(80);
        (void)s.users->delete_user("sam", 1001, false);
        (void)s.users->set_role("milo", true);
        (void)s.tools->open_tool(os_actions::tool_intent::Disks{});
        // Both an error and an empty list skip the installation, as there would be nothing to
        // start. Otherwise the events are read until the queue reports that it is drained, which
        // also means that an installation that never ends would hang the test.
        if (auto updates = s.firmware->get_firmware_updates(); updates && !updates->empty())
            if (auto events = s.firmware->start_firmware_install(*updates))
                while (!events->drained())
                    (void)events->try_receive();
    }
}

TEST(DamagedState, EveryServiceAnswersWithoutCrashing)
{
    // Each state gets a machine of its own, so the changes made by one run do not carry over to
    // the next.
    for (auto text : damaged) {
        // Adds the text of the state to any failure message, which tells the table entries apart.
        SCOPED_TRACE(text);
        exercise(sim::testing::machine_from(text));
    }
}

// The seed with one value anywhere replaced by a value of another type.
TEST(DamagedState, MutatedSeedNeverCrashes)
{
    // The fixed starting number and the plain remainders below give the same choices on each run,
    // so a failing round can be repeated. The library's distributions are avoided by this, and
    // their results may differ between implementations. Changing the seed state or the order of
    // the draws changes what a given round damages.
    std::mt19937 rng(20261214);
    const sim::Json seed = sim::Json::parse(sim::Machine::seed_text());
    // Covers each kind of JSON value, with -1 for code that expects a count or an index and 1e300
    // for code that converts to an integer. A replacement can happen to have the same type as the
    // value it displaces.
    const sim::Json replacements[] = {sim::Json(), sim::Json(7), sim::Json(-1), sim::Json("x"), sim::Json::array(),
                                      sim::Json::object(), sim::Json(true), sim::Json(1e300)};
    for (int round = 0; round < 100; ++round) {
        // A fresh copy in each round keeps the damage to one node.
        sim::Json state = seed;
        // The walk goes from a container to one of its children with a chance of 5 in 6, so
        // roughly one round in six replaces the root itself. It also ends at a plain value or an
        // empty container; the emptiness check has to come before the draw below, which divides by
        // the size.
        sim::Json* node = &state;
        // Walk down a random path, then replace what is there.
        while ((node->is_object() || node->is_array()) && !node->empty() && rng() % 6 != 0) {
            // With five children, for example, a draw of 13 gives 13 % 5 = 3, the fourth child.
            auto index = rng() % node->size();
            // An iterator is advanced instead of using a subscript because objects take keys and
            // arrays take numbers, while this works for both.
            auto it = node->begin();
            std::advance(it, static_cast<long>(index));
            node = &*it;
        }
        *node = replacements[rng() % std::size(replacements)];
        // The round number is enough to find the damaged state again, as the random sequence is
        // fixed.
        SCOPED_TRACE(round);
        // The state is written out as text and parsed again, so the reading code is tested along
        // with the services.
        auto machine = sim::Machine::from_text(state.dump(), std::nullopt, sim::Delays::none());
        if (machine)  // a root that is not an object is refused on reading
            exercise(*machine);
    }
}

} // namespace
