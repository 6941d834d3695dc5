#include "os_actions/services.hpp"

namespace os_actions {

Services Services::over(std::shared_ptr<sim::Machine> machine)
{
    Services services;
    services.bluez = std::make_shared<bluez::RealBluez>(machine);
    return services;
}

} // namespace os_actions
