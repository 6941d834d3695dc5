/*
 * Translates between the values the Power pane works with and the text its controls show, in both
 * directions. Minutes and actions are looked up row by row in constant tables, profiles are passed
 * on to os_actions, and percentages are formatted and parsed directly. For minutes and actions a
 * value without a row still gets a label, while a label that matches no row exactly gives nullopt.
 */
#include "panes/power/power_labels.hpp"

#include <charconv>

namespace settings::panes::power {

namespace {

struct ActionLabel {
    prefs::PowerAction action;
    std::string_view label;
};

constexpr ActionLabel action_table[] = {
    {prefs::PowerAction::Suspend, "Suspend"},
    {prefs::PowerAction::Lock, "Lock screen"},
    {prefs::PowerAction::Ignore, "Do nothing"},
};

} // namespace

std::string_view minutes_label(std::span<const MinutesLabel> table, std::uint32_t minutes, std::string_view fallback)
{
    for (const auto& row : table)
        if (row.minutes == minutes)
            return row.label;
    return fallback;
}

std::optional<std::uint32_t> minutes_of(std::span<const MinutesLabel> table, std::string_view label)
{
    for (const auto& row : table)
        if (row.label == label)
            return row.minutes;
    return std::nullopt;
}

std::vector<std::string> labels_of(std::span<const MinutesLabel> table)
{
    std::vector<std::string> out;
    for (const auto& row : table)
        out.emplace_back(row.label);
    return out;
}

// Blank and lock share a table and differ only in the fallback: 7 minutes, which has no row, reads
// "10 minutes" as a blank timeout and "5 minutes" as a lock timeout.
std::string_view blank_label(std::uint32_t minutes) { return minutes_label(blank_and_lock_table, minutes, blank_fallback); }
std::string_view lock_label(std::uint32_t minutes) { return minutes_label(blank_and_lock_table, minutes, lock_fallback); }
std::string_view suspend_label(std::uint32_t minutes) { return minutes_label(suspend_table, minutes, suspend_fallback); }

std::string_view action_label(prefs::PowerAction action)
{
    for (const auto& row : action_table)
        if (row.action == action)
            return row.label;
    // A value with no row shows as the first one, so the order of the table decides this default.
    return action_table[0].label;
}

std::optional<prefs::PowerAction> action_of(std::string_view label)
{
    for (const auto& row : action_table)
        if (row.label == label)
            return row.action;
    return std::nullopt;
}

std::vector<std::string> action_labels()
{
    std::vector<std::string> out;
    for (const auto& row : action_table)
        out.emplace_back(row.label);
    return out;
}

std::string_view profile_label(os_actions::power::PowerProfile profile) { return os_actions::power::label(profile); }

std::optional<os_actions::power::PowerProfile> profile_of(std::string_view label)
{
    return os_actions::power::from_label(label);
}

std::string percent_label(std::uint32_t percent) { return std::to_string(percent) + "%"; }

std::optional<std::uint32_t> percent_of(std::string_view label)
{
    // The shortest label that passes is one digit and the sign.
    if (label.size() < 2 || label.back() != '%')
        return std::nullopt;
    label.remove_suffix(1);
    // from_chars takes neither a sign nor spaces, so only plain digits pass.
    std::uint32_t value = 0;
    const char* end = label.data() + label.size();
    auto [ptr, ec] = std::from_chars(label.data(), end, value);
    // "80%%" arrives here as "80%": parsing stops at the sign, ptr falls short of end and the
    // label is refused. A number too large for 32 bits is refused through ec.
    if (ec != std::errc() || ptr != end)
        return std::nullopt;
    return value;
}

} // namespace settings::panes::power
