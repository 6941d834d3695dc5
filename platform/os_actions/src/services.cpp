/*
 * Builds the whole set of services over one shared machine, so that they all act on the same
 * state. The order counts at two points: the dispatcher needs four services that already exist,
 * and the machine pointer is given away last.
 */
#include "os_actions/services.hpp"

#include "base/system_paths.hpp"
#include "vesk_power_mgmt/history.hpp"

namespace os_actions {

Services Services::over(std::shared_ptr<sim::Machine> machine)
{
    Services services;
    services.bluez = std::make_shared<bluez::RealBluez>(machine);
    services.network = std::make_shared<network::RealNetwork>(machine);
    services.modem = std::make_shared<modem::RealModem>(machine);
    services.display = std::make_shared<display::RealDisplay>(machine);
    services.audio = std::make_shared<audio::RealAudio>(machine);
    services.power = std::make_shared<power::RealPower>(machine);
    services.battery = std::make_shared<battery::RealBattery>(machine);
    services.battery_history = std::make_shared<vesk_power_mgmt::history::RealBatteryHistory>(machine);
    services.printing = std::make_shared<printing::RealPrinting>(machine);
    // The time service also reads zone files, so it gets the system paths, taken from the
    // environment at this moment.
    services.time = std::make_shared<time::RealTime>(machine, vesk::SystemPaths::from_environment());
    services.users = std::make_shared<users::RealUsers>(machine);
    services.firmware = std::make_shared<firmware::RealFirmware>(machine);
    services.privacy = std::make_shared<privacy::RealPrivacy>(machine);
    services.tools = std::make_shared<tool_intent::RealToolOpener>(machine);
    // It shares the very instances stored above; built earlier, it would hold null pointers.
    services.dispatcher =
        std::make_shared<RealDispatcher>(services.display, services.audio, services.network, services.power);
    // Moved only now, because every constructor above copies the pointer.
    services.machine = std::move(machine);
    return services;
}

} // namespace os_actions
