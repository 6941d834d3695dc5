/*
 * Makes one pass of read calls over a simulated machine and returns a tally of what came back. The
 * service backends and the battery history are built afresh over the shared machine on each call,
 * so a timed caller pays for that as well as for the reads. Most results add one when they hold a
 * value, while device, sink, source and active-use lists add their length. The total therefore
 * varies with the machine's contents.
 */
#include "full_read.hpp"

#include "media/services.hpp"
#include "os_actions/services.hpp"
#include "sim/machine.hpp"
#include "vesk_power_mgmt/history.hpp"
#include "sim_backend/power_history.hpp"
#include "sim_backend/services.hpp"

namespace bench_sim {

std::size_t full_read(const std::shared_ptr<sim::Machine>& machine)
{
    auto services = sim_backend::services_over(machine);
    auto media_services = sim_backend::media_services_over(machine);
    vesk_power_mgmt::history::SimBatteryHistory history(machine);
    std::size_t ok = 0;
    // A failed read adds nothing and the pass goes on, so one failure lowers the total without
    // ending the run.
    auto count = [&](const auto& result) { ok += result.has_value() ? 1 : 0; };

    count(services.bluez->devices());
    count(services.bluez->is_powered());
    count(services.bluez->is_scanning());
    count(services.network->list_wifi_networks());
    count(services.network->get_wifi());
    count(services.network->get_wired());
    count(services.network->get_radio_state());
    count(services.network->get_connectivity());
    // The list adds one itself and each profile's settings one more: three profiles with readable
    // settings give 1 + 3 = 4. A failed list skips the loop.
    if (auto profiles = services.network->list_saved_network_profiles()) {
        ++ok;
        for (const auto& profile : *profiles)
            count(services.network->connection_profile_settings(profile.uuid));
    }
    count(services.network->list_vpn_connections());
    count(services.network->list_hotspot_clients());
    count(services.modem->list_mobile_sims());
    count(services.printing->queues());
    count(services.printing->jobs());
    count(services.printing->scanners());
    ok += services.battery->info().present ? 1 : 0;
    ok += services.battery->power_devices().value_or(std::vector<os_actions::battery::PowerDevice>{}).size();
    ok += services.battery->charge_capability().has_value() ? 1 : 0;
    count(services.power->get_power_profile());
    count(services.power->available_power_profiles());
    count(services.display->get_brightness());
    ok += services.display->has_ambient_light_sensor() ? 1 : 0;
    count(services.audio->get_volume_state());
    auto graph = media_services.enumerator->enumerate();
    ok += graph.sinks.size() + graph.sources.size();
    ok += graph.topology_signature().empty() ? 0 : 1;
    ok += media_services.runtime->capabilities().channel_test ? 1 : 0;
    ok += services.time->get_time_sync_status().zone ? 1 : 0;
    count(services.time->get_ntp());
    count(services.time->list_timezones());
    count(services.time->now_clock(true));
    count(services.time->now_date());
    for (const char* name : {"ada", "sam", "milo"})
        count(services.users->automatic_login(name));
    count(services.firmware->get_firmware_updates());
    count(services.firmware->get_firmware_history());
    ok += services.privacy->get_privacy_status().active_uses.size();
    // A history of a single entry adds nothing; it takes two.
    ok += history.load_battery_history().size() > 1 ? 1 : 0;
    return ok;
}

} // namespace bench_sim
