#pragma once

#include <memory>

#include "os_actions/bluez.hpp"
#include "os_actions/modem.hpp"
#include "os_actions/network.hpp"

namespace sim {
class Machine;
}

namespace os_actions {

// Every module of the service layer, as one bundle the application hands to
// its panes. The application builds it once over the machine it opened:
//
//     auto machine = sim::Machine::open_default();      // state file
//     auto services = os_actions::Services::over(*machine);
//
// Tests build it over a fixture machine the same way.
struct Services {
    std::shared_ptr<bluez::Bluez> bluez;
    std::shared_ptr<network::Network> network;
    std::shared_ptr<modem::Modem> modem;

    static Services over(std::shared_ptr<sim::Machine> machine);
};

} // namespace os_actions
