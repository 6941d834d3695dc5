/*
 * Converts between stored numbers and the words shown for them: mute deadlines, minutes of the day
 * and weekday bits. The label functions always give some text, falling back to a nearby or first
 * option, while the parse functions accept exact matches only and return nullopt otherwise. The
 * text functions spell out values that no option matches, so a stored value is not shown as a
 * different one where it can be written out.
 */
#include "areas/notifications/notification_options.hpp"

#include <algorithm>
#include <chrono>
#include <cstdlib>

#include <fmt/format.h>

namespace settings::areas::notifications {

std::string_view mute_label(std::optional<std::int64_t> muted_until, std::int64_t now)
{
    // A deadline equal to the current second has already run out.
    if (!muted_until || *muted_until <= now)
        return mute_options[0].label;
    // Both sides are within 64 bits of signed range, so the difference of
    // a later instant and an earlier one cannot overflow unless `now` is
    // negative; that clock counts as 0.
    const std::int64_t remaining = *muted_until - std::max<std::int64_t>(now, 0);
    // The label is the shortest option that still covers the time left: 1200 and 3600 seconds give
    // the second option, 3601 and 28800 the third, 28801 the last.
    if (remaining <= 3600)
        return mute_options[1].label;
    if (remaining < 28801)
        return mute_options[2].label;
    return mute_options[3].label;
}

std::optional<std::int64_t> mute_seconds(std::string_view label)
{
    for (const auto& option : mute_options)
        if (option.label == label)
            return option.seconds;
    return std::nullopt;
}

std::string_view focus_time_label(std::uint32_t minute)
{
    const std::uint32_t clamped = std::min<std::uint32_t>(minute, 1439);
    const FocusTimeOption* best = &focus_time_options[0];
    auto distance = [&](const FocusTimeOption& option) {
        // The smaller is taken from the larger because the values are unsigned and would wrap
        // around.
        return clamped > option.minute ? clamped - option.minute : option.minute - clamped;
    };
    for (const auto& option : focus_time_options)
        if (distance(option) < distance(*best))
            best = &option;
    return best->label;
}

std::optional<std::uint16_t> parse_focus_time(std::string_view label)
{
    for (const auto& option : focus_time_options)
        if (option.label == label)
            return option.minute;
    return std::nullopt;
}

std::optional<std::uint16_t> parse_clock_minute(std::string_view text)
{
    // Exactly five characters, so "9:30" is refused and has to be "09:30".
    if (text.size() != 5 || text[2] != ':')
        return std::nullopt;
    int digits[4];
    const std::size_t at[4] = {0, 1, 3, 4};
    for (int i = 0; i < 4; ++i) {
        const char c = text[at[i]];
        if (c < '0' || c > '9')
            return std::nullopt;
        digits[i] = c - '0';
    }
    const int hours = digits[0] * 10 + digits[1];
    const int minutes = digits[2] * 10 + digits[3];
    if (hours > 23 || minutes > 59)
        return std::nullopt;
    // "22:00" gives 22 * 60 + 0 = 1320; the largest result is 1439, for "23:59".
    return static_cast<std::uint16_t>(hours * 60 + minutes);
}

std::string focus_time_text(std::uint16_t minute)
{
    // The nearest label is used only if it parses back to this very minute, or if the value lies
    // beyond the day. Otherwise 1337 would appear as a neighbouring option instead of "22:17".
    if (minute > 1439 || parse_focus_time(focus_time_label(minute)) == minute)
        return std::string(focus_time_label(minute));
    return fmt::format("{:02}:{:02}", minute / 60, minute % 60);
}

std::string_view focus_days_label(std::uint8_t bits)
{
    for (const auto& option : focus_day_options)
        if (option.bits == bits)
            return option.label;
    return focus_day_options[0].label;
}

std::optional<std::uint8_t> parse_focus_days(std::string_view label)
{
    for (const auto& option : focus_day_options)
        if (option.label == label)
            return option.bits;
    return std::nullopt;
}

std::string focus_days_text(std::uint8_t bits)
{
    for (const auto& option : focus_day_options)
        if (option.bits == bits)
            return std::string(option.label);
    static constexpr std::string_view names[7] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    std::string out;
    // Bit 0 is Monday: 21 is 1 + 4 + 16 and gives "Mon, Wed, Fri", unless an option has exactly
    // those bits.
    for (int day = 0; day < 7; ++day)
        if (bits & (1u << day))
            out += (out.empty() ? "" : ", ") + std::string(names[day]);
    // Bit 7 names no day: a value with only that bit is still every day.
    return out.empty() ? std::string(focus_day_options[0].label) : out;
}

std::int64_t unix_now()
{
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since).count();
    // A clock set before 1970 reads as 0, so the result is never negative.
    return seconds < 0 ? 0 : seconds;
}

} // namespace settings::areas::notifications
