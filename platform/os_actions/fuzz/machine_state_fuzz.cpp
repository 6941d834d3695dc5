// Feeds arbitrary bytes as a machine state file (a file a person may edit)
// and reads it through every service: nothing may crash, only fail.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "media/services.hpp"
#include "os_actions/services.hpp"
#include "sim/machine.hpp"
#include "vesk_power_mgmt/history.hpp"
#include "sim_backend/power_history.hpp"
#include "sim_backend/services.hpp"

// The outcome of each call is discarded, because an error serves as well as a value here; what
// matters is that the call returns.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view text(reinterpret_cast<const char*>(data), size);
    // No simulated delays, so a run spends its time on parsing and reading and not on waiting.
    auto machine = sim::Machine::from_text(text, std::nullopt, sim::Delays::none());
    // Text that does not describe a machine is a normal outcome and ends the run early.
    if (!machine)
        return 0;
    // Both sets of services read the same machine, so one input is seen through all of them.
    auto s = sim_backend::services_over(*machine);
    auto m = sim_backend::media_services_over(*machine);
    (void)s.bluez->devices();
    (void)s.network->list_wifi_networks();
    (void)s.network->get_wired();
    (void)s.network->connection_diagnostics();
    (void)s.modem->list_mobile_sims();
    (void)s.printing->queues();
    (void)s.printing->jobs();
    (void)s.battery->info().summary();
    (void)s.battery->charge_capability();
    (void)s.power->available_power_profiles();
    (void)s.audio->get_volume_state();
    (void)m.enumerator->enumerate().topology_signature();
    (void)s.firmware->get_firmware_updates();
    (void)s.privacy->get_privacy_status();
    (void)s.users->automatic_login("ada");
    (void)vesk_power_mgmt::history::SimBatteryHistory(*machine).load_battery_history();
    return 0;
}
