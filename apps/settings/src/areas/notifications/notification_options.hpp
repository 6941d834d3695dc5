#pragma once

// The choices of the Notifications section: temporary mutes, the focus
// schedule's times and days, and how stored values are labelled. Shared by
// the pane and by the preference changes that arrive while it is closed.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace settings::areas::notifications {

struct MuteOption {
    std::string_view label;
    std::int64_t seconds;
};
inline constexpr std::array<MuteOption, 4> mute_options = {
    {{"Not muted", 0}, {"For 1 hour", 3600}, {"For 8 hours", 28800}, {"For 24 hours", 86400}}};

struct FocusTimeOption {
    std::string_view label;
    std::uint16_t minute;
};
inline constexpr std::array<FocusTimeOption, 9> focus_time_options = {{{"18:00", 1080},
                                                                       {"20:00", 1200},
                                                                       {"22:00", 1320},
                                                                       {"23:00", 1380},
                                                                       {"00:00", 0},
                                                                       {"06:00", 360},
                                                                       {"07:00", 420},
                                                                       {"08:00", 480},
                                                                       {"09:00", 540}}};

struct FocusDayOption {
    std::string_view label;
    std::uint8_t bits; // bit 0 Monday .. bit 6 Sunday; 0 every day
};
inline constexpr std::array<FocusDayOption, 3> focus_day_options = {
    {{"Every day", 0}, {"Weekdays", 0x1f}, {"Weekends", 0x60}}};

// "Not muted" unless the mute ends after `now`; then the shortest option
// that covers what is left.
std::string_view mute_label(std::optional<std::int64_t> muted_until, std::int64_t now);
// The seconds of a mute option's label; none for any other text.
std::optional<std::int64_t> mute_seconds(std::string_view label);

// The label of the listed time nearest the minute (clamped to 23:59); a tie
// keeps the earlier entry of the list.
std::string_view focus_time_label(std::uint32_t minute);
// The minute of a listed label; none for any other text.
std::optional<std::uint16_t> parse_focus_time(std::string_view label);
// A time of day written "HH:MM" (00:00 to 23:59); none otherwise.
std::optional<std::uint16_t> parse_clock_minute(std::string_view text);
// What the pane shows for a stored minute: its list label, or the exact
// "HH:MM" when the minute is a time of day that is not listed (so a stored
// 23:50 is shown, and kept, as 23:50).
std::string focus_time_text(std::uint16_t minute);

// The label whose bits equal these exactly, else "Every day".
std::string_view focus_days_label(std::uint8_t bits);
// The bits of a listed label; none for any other text.
std::optional<std::uint8_t> parse_focus_days(std::string_view label);
// What the pane shows for stored bits: the list label, or the days by
// name ("Mon, Tue") for a set the list does not name.
std::string focus_days_text(std::uint8_t bits);

// Seconds since 1970; 0 for a clock before it.
std::int64_t unix_now();

} // namespace settings::areas::notifications
