/*
 * Turns the figures of a battery reading into sentences for the user. The summary picks its text
 * by presence, then by state; the health text builds on health_percent(), which yields nothing
 * when the figures do not allow a ratio. Only from_system() asks the battery itself, the rest
 * works on the stored fields.
 */
#include "os_actions/battery.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

namespace os_actions::battery {

namespace {

std::string duration_text(std::uint32_t minutes)
{
    if (minutes < 60)
        return fmt::format("{} min", minutes);
    // Whole hours drop the minutes: 120 gives "2 h", 135 gives "2 h 15 min".
    if (minutes % 60 == 0)
        return fmt::format("{} h", minutes / 60);
    return fmt::format("{} h {} min", minutes / 60, minutes % 60);
}

} // namespace

BatteryInfo BatteryInfo::from_system(Battery& battery) { return battery.info(); }

std::string BatteryInfo::summary() const
{
    // Tested before the state, so whatever state an absent battery carries is ignored.
    if (!present)
        return "No battery";
    if (state == "charging")
        return minutes_to_full ? fmt::format("Charging · {} until full", duration_text(*minutes_to_full)) : "Charging";
    if (state == "discharging")
        return minutes_to_empty ? fmt::format("On battery · {} left", duration_text(*minutes_to_empty)) : "On battery";
    if (state == "fully-charged")
        return "Fully charged";
    if (state == "pending-charge")
        return charge_limit ? fmt::format("Plugged in · held at the {}% charge cap", *charge_limit)
                            : "Plugged in · not charging";
    return "Status not reported";
}

std::optional<std::uint8_t> BatteryInfo::health_percent() const
{
    // The design capacity is a divisor, so zero must be refused here as well as a missing value.
    if (!energy_full_wh || !energy_design_wh || *energy_design_wh <= 0.0 || *energy_full_wh < 0.0)
        return std::nullopt;
    // The cap keeps the cast within range: 52 Wh of a 50 Wh design is 104, shown as 100.
    double ratio = std::min(100.0, std::round(*energy_full_wh / *energy_design_wh * 100.0));
    return static_cast<std::uint8_t>(ratio);
}

std::string BatteryInfo::health_explanation() const
{
    auto health = health_percent();
    if (!health)
        return "This battery does not report its design capacity, so its wear cannot be estimated.";
    // The limits see the rounded figure, so 79.5% counts as 80 and reads as normal wear.
    if (*health >= 80)
        return fmt::format("The battery holds {}% of the charge it held when new. That is normal wear.", *health);
    if (*health >= 50)
        return fmt::format("The battery holds {}% of the charge it held when new. Expect shorter runtimes.", *health);
    return fmt::format("The battery holds only {}% of the charge it held when new. Consider replacing it.", *health);
}

} // namespace os_actions::battery
