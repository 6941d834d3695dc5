/*
 * Reads and sets screen brightness, in percent, on a simulated machine, and tells whether that
 * machine has an ambient light sensor.
 */
#pragma once

#include <memory>

#include "os_actions/display.hpp"

namespace sim {
class Machine;
}

namespace os_actions::display {

class SimDisplay final : public Display {
public:
    explicit SimDisplay(std::shared_ptr<sim::Machine> machine);
    vesk::Result<float> get_brightness() override;
    vesk::Result<bool> has_ambient_light_sensor() override;
    vesk::Status set_brightness(float percent) override;

private:
    std::shared_ptr<sim::Machine> machine_;
};

} // namespace os_actions::display
