#pragma once

// The panel backlight (read from sysfs, set through the session in logind,
// which needs no root) and the ambient-light sensor of
// iio-sensors-proxy ("net.hadess.SensorProxy"). Private to this library.

#include <filesystem>
#include <memory>

#include "base/system_paths.hpp"
#include "bus.hpp"
#include "os_actions/display.hpp"

namespace system_backend {

class SystemDisplay final : public os_actions::display::Display {
public:
    SystemDisplay(std::shared_ptr<detail::Bus> bus, vesk::SystemPaths paths)
        : bus_(std::move(bus)), paths_(std::move(paths))
    {
    }

    vesk::Result<float> get_brightness() override;
    vesk::Result<bool> has_ambient_light_sensor() override;
    vesk::Status set_brightness(float percent) override;

private:
    struct Backlight {
        std::string name;
        std::uint32_t value = 0;
        std::uint32_t max = 0;
    };
    vesk::Result<Backlight> backlight();

    std::shared_ptr<detail::Bus> bus_;
    vesk::SystemPaths paths_;
};

} // namespace system_backend
