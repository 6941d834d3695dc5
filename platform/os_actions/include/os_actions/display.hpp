#pragma once

#include <memory>

#include "base/result.hpp"

// The built-in panel's backlight and the ambient-light sensor.
namespace os_actions::display {

class Display {
public:
    virtual ~Display() = default;
    // The backlight as a fraction, 0 to 1.
    virtual vesk::Result<float> get_brightness() = 0;
    // Whether there is a light sensor, or why the sensor service could not
    // tell (which says nothing of the hardware).
    virtual vesk::Result<bool> has_ambient_light_sensor() = 0;
    // The backlight in percent, 0 to 100.
    virtual vesk::Status set_brightness(float percent) = 0;
};

} // namespace os_actions::display
