#pragma once

#include <memory>

#include "os_actions/audio.hpp"
#include "os_actions/battery.hpp"
#include "os_actions/bluez.hpp"
#include "os_actions/dispatcher.hpp"
#include "os_actions/display.hpp"
#include "os_actions/firmware.hpp"
#include "os_actions/modem.hpp"
#include "os_actions/network.hpp"
#include "os_actions/power.hpp"
#include "os_actions/printing.hpp"
#include "os_actions/privacy.hpp"
#include "os_actions/time.hpp"
#include "os_actions/tool_intent.hpp"
#include "os_actions/users.hpp"

namespace sim {
class Machine;
}

namespace vesk_power_mgmt::history {
class BatteryHistory;
}

namespace os_actions {

// Every module of the service layer, as one bundle the application hands to
// its panes. The application builds it once over the machine it opened:
//
//     auto machine = sim::Machine::open_default();      // the state file
//     auto services = os_actions::Services::over(*machine);
//
// Tests build it over a fixture machine the same way. Every member is
// thread-safe, so workers may share them.
struct Services {
    std::shared_ptr<bluez::Bluez> bluez;
    std::shared_ptr<network::Network> network;
    std::shared_ptr<modem::Modem> modem;
    std::shared_ptr<display::Display> display;
    std::shared_ptr<audio::Audio> audio;
    std::shared_ptr<power::Power> power;
    std::shared_ptr<battery::Battery> battery;
    // The stored charge samples of the system battery.
    std::shared_ptr<vesk_power_mgmt::history::BatteryHistory> battery_history;
    std::shared_ptr<printing::Printing> printing;
    std::shared_ptr<time::Time> time;
    std::shared_ptr<users::Users> users;
    std::shared_ptr<firmware::Firmware> firmware;
    std::shared_ptr<privacy::Privacy> privacy;
    std::shared_ptr<tool_intent::ToolOpener> tools;
    std::shared_ptr<Dispatcher> dispatcher;
    // The machine the services run over, for the layers beside this one
    // (the audio graph) that a pane builds over the same machine.
    std::shared_ptr<sim::Machine> machine;

    // Time-zone rules are read under VESK_SYSTEM_ROOT. The users service
    // writes no account files here: a system root may be a test's fixture
    // tree; build a RealUsers with a root of its own where that is wanted.
    static Services over(std::shared_ptr<sim::Machine> machine);
};

} // namespace os_actions
