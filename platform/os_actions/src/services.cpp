#include "os_actions/services.hpp"

namespace os_actions {

Services Services::over(std::shared_ptr<sim::Machine> machine)
{
    Services services;
    services.bluez = std::make_shared<bluez::RealBluez>(machine);
    services.network = std::make_shared<network::RealNetwork>(machine);
    services.modem = std::make_shared<modem::RealModem>(machine);
    return services;
}

} // namespace os_actions
