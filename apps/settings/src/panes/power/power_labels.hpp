#pragma once

// The Power pane's value tables: the labels its controls, its form document
// and its operations use for minutes, profiles and actions, and the form keys
// those values live under. The application's validation accepts the same
// labels, so a label read from a command is always one of these.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "os_actions/power.hpp"
#include "prefs/sections.hpp"

namespace settings::panes::power {

namespace keys {
inline constexpr std::string_view profile = "power.profile";
inline constexpr std::string_view auto_suspend = "power.auto_suspend";
inline constexpr std::string_view suspend = "power.suspend";
inline constexpr std::string_view blank = "power.blank";
inline constexpr std::string_view lock = "power.lock";
inline constexpr std::string_view saver_suspend = "power.profile_idle.saver";
inline constexpr std::string_view balanced_suspend = "power.profile_idle.balanced";
inline constexpr std::string_view performance_suspend = "power.profile_idle.performance";
inline constexpr std::string_view lid = "power.lid";
inline constexpr std::string_view power_key = "power.power_key";
inline constexpr std::string_view critical = "power.critical";
inline constexpr std::string_view charge_limit = "power.charge_limit";
} // namespace keys

struct MinutesLabel {
    std::string_view label;
    std::uint32_t minutes;
};

// In display order. 0 minutes is "Never".
inline constexpr MinutesLabel blank_and_lock_table[] = {
    {"1 minute", 1}, {"5 minutes", 5}, {"10 minutes", 10}, {"15 minutes", 15}, {"30 minutes", 30}, {"Never", 0}};
inline constexpr MinutesLabel suspend_table[] = {{"5 minutes", 5},   {"10 minutes", 10}, {"15 minutes", 15},
                                                 {"30 minutes", 30}, {"45 minutes", 45}, {"1 hour", 60},
                                                 {"Never", 0}};

// The label of `minutes` in the table; `fallback` for a value the table
// does not hold (a hand-edited file, an older release's value).
std::string_view minutes_label(std::span<const MinutesLabel> table, std::uint32_t minutes, std::string_view fallback);
std::optional<std::uint32_t> minutes_of(std::span<const MinutesLabel> table, std::string_view label);
std::vector<std::string> labels_of(std::span<const MinutesLabel> table);

inline constexpr std::string_view blank_fallback = "10 minutes";
inline constexpr std::string_view lock_fallback = "5 minutes";
inline constexpr std::string_view suspend_fallback = "15 minutes";

std::string_view blank_label(std::uint32_t minutes);
std::string_view lock_label(std::uint32_t minutes);
std::string_view suspend_label(std::uint32_t minutes);

// "Suspend", "Lock screen", "Do nothing".
std::string_view action_label(prefs::PowerAction action);
std::optional<prefs::PowerAction> action_of(std::string_view label);
std::vector<std::string> action_labels();

// "Power Saver", "Balanced", "Performance".
std::string_view profile_label(os_actions::power::PowerProfile profile);
std::optional<os_actions::power::PowerProfile> profile_of(std::string_view label);

// "80%" for 80.
std::string percent_label(std::uint32_t percent);
// The number of a label that is exactly digits followed by one "%"; none for
// anything else ("80", " 80%", "80%%").
std::optional<std::uint32_t> percent_of(std::string_view label);

} // namespace settings::panes::power
