#pragma once

// The kernel's charge thresholds of the system battery
// ("charge_control_end_threshold" under /sys/class/power_supply). Private
// to this library.

#include <filesystem>
#include <optional>

#include "base/result.hpp"
#include "base/system_paths.hpp"
#include "os_actions/battery.hpp"

namespace system_backend {

class ChargeThresholds {
public:
    explicit ChargeThresholds(vesk::SystemPaths paths) : paths_(std::move(paths)) {}

    // None when no system battery has a stop threshold.
    std::optional<os_actions::battery::ChargeCapability> capability() const;
    // Writes the stop threshold (moving the start threshold below it when
    // it would be in the way) and answers the capability read back.
    vesk::Result<os_actions::battery::ChargeCapability> set(std::uint32_t percent) const;

private:
    std::optional<std::filesystem::path> battery() const;

    vesk::SystemPaths paths_;
};

} // namespace system_backend
