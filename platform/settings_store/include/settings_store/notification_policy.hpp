#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "base/result.hpp"

// Records of the desktop's notification policy, shared with the compositor's
// notification layer, which reads them from the "notifications" section of
// the preference document.
namespace settings_store::notification_policy {

// Scheduled quiet hours.
struct FocusSchedule {
    bool enabled = false;
    std::uint16_t start_minute = 1320; // minutes after local midnight (22:00)
    std::uint16_t end_minute = 420;    // 07:00
    std::uint8_t weekdays = 0;         // 0 every day; else bit 0 Monday .. bit 6 Sunday
    bool allow_priority = true;

    friend bool operator==(const FocusSchedule&, const FocusSchedule&) = default;
};

// One application's rule; an unset choice follows the global one.
struct AppNotificationRule {
    std::optional<bool> banners;
    std::optional<bool> sounds;
    std::optional<bool> badges;
    std::optional<bool> previews;
    std::optional<bool> lock_screen;
    std::optional<bool> cross_device;
    bool priority = false;
    bool priority_contacts = false;
    std::optional<std::int64_t> muted_until; // Unix seconds

    friend bool operator==(const AppNotificationRule&, const AppNotificationRule&) = default;
};

// Object form with every key in order, an unset optional as null.
nlohmann::ordered_json to_ordered_json(const FocusSchedule& schedule);
nlohmann::ordered_json to_ordered_json(const AppNotificationRule& rule);

// Reads a record from a parsed value: keys optional, unknown keys ignored, a
// wrong type or an integer outside its width refuses it, the array form is
// accepted.
vesk::Result<FocusSchedule> focus_schedule_from_json(const nlohmann::ordered_json& value);
vesk::Result<AppNotificationRule> app_rule_from_json(const nlohmann::ordered_json& value);

// The same from text, where a repeated key refuses the record as well.
vesk::Result<FocusSchedule> parse_focus_schedule(std::string_view text);
vesk::Result<AppNotificationRule> parse_app_rule(std::string_view text);

} // namespace settings_store::notification_policy
