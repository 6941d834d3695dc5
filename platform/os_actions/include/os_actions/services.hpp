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

namespace media {
struct Services;
}

namespace vesk_power_mgmt::history {
class BatteryHistory;
}

namespace os_actions {

// Every module of the service layer, as one bundle the application hands to
// its panes. A back end builds it once: over the simulated machine
// (sim_backend::services_over) or over the system's own services
// (system_backend::system_services). Every member is thread-safe, so
// workers may share them. A back end fills every member: a module it cannot
// serve answers that it is unavailable on this device.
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
    // The audio graph of the same back end, for the panes that build over
    // it (sound, the audio section).
    std::shared_ptr<const media::Services> media;
};

} // namespace os_actions
