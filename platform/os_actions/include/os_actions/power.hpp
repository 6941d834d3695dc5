#pragma once

#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "os_actions/service_presence.hpp"

// Power profiles.
namespace os_actions::power {

enum class PowerProfile {
    PowerSaver,
    Balanced,
    Performance,
};

// "Power Saver", "Balanced", "Performance".
std::string_view label(PowerProfile profile);
std::optional<PowerProfile> from_label(std::string_view label);
// The service's own names: "power-saver", "balanced", "performance".
std::string_view service_name(PowerProfile profile);
std::optional<PowerProfile> from_service_name(std::string_view name);

class Power {
public:
    virtual ~Power() = default;
    virtual vesk::Result<PowerProfile> get_power_profile() = 0;
    virtual vesk::Result<std::vector<PowerProfile>> available_power_profiles() = 0;
    virtual vesk::Status set_power_profile(PowerProfile profile) = 0;

    // Where the service's coming onto the system can be seen; none where it
    // cannot.
    virtual std::shared_ptr<os_actions::ServicePresence> presence() { return nullptr; }
};

} // namespace os_actions::power
