/*
 * Maps power profiles to display labels and to service names, and back. Each reverse lookup runs
 * its forward function over the listed profiles, so the two directions use the same strings.
 */
#include "os_actions/power.hpp"

namespace os_actions::power {

std::string_view label(PowerProfile profile)
{
    switch (profile) {
    case PowerProfile::PowerSaver:
        return "Power Saver";
    case PowerProfile::Balanced:
        return "Balanced";
    case PowerProfile::Performance:
        return "Performance";
    }
    // Reached by a value that matches no case, such as one cast from an integer.
    return "Balanced";
}

std::optional<PowerProfile> from_label(std::string_view text)
{
    for (auto profile : {PowerProfile::PowerSaver, PowerProfile::Balanced, PowerProfile::Performance})
        if (label(profile) == text)
            return profile;
    return std::nullopt;
}

std::string_view service_name(PowerProfile profile)
{
    switch (profile) {
    case PowerProfile::PowerSaver:
        return "power-saver";
    case PowerProfile::Balanced:
        return "balanced";
    case PowerProfile::Performance:
        return "performance";
    }
    return "balanced";
}

std::optional<PowerProfile> from_service_name(std::string_view name)
{
    // A new profile must join this list as well as the switch. Matching is exact, so "Balanced"
    // finds nothing here.
    for (auto profile : {PowerProfile::PowerSaver, PowerProfile::Balanced, PowerProfile::Performance})
        if (service_name(profile) == name)
            return profile;
    return std::nullopt;
}

} // namespace os_actions::power
