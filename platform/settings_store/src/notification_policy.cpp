/*
 * Converts focus schedules and per-app notification rules to and from JSON. Writing and reading go
 * through the same layout table, so a field keeps one member name in both directions. The text
 * functions run the strict parser first and pass its value to the from_json functions, so
 * malformed text is reported before a layout is consulted.
 */
#include "settings_store/notification_policy.hpp"

#include "settings_store/json_record.hpp"

namespace settings_store::notification_policy {

namespace {

// Pairs each JSON member with its struct field. A field added to the struct is neither written nor
// read until it has an entry here, and renaming a member changes the stored format.
constexpr json::RecordLayout schedule_layout{
    "FocusSchedule",
    json::member("enabled", &FocusSchedule::enabled), json::member("start_minute", &FocusSchedule::start_minute),
    json::member("end_minute", &FocusSchedule::end_minute), json::member("weekdays", &FocusSchedule::weekdays),
    json::member("allow_priority", &FocusSchedule::allow_priority)};

constexpr json::RecordLayout rule_layout{
    "AppNotificationRule",
    json::member("banners", &AppNotificationRule::banners), json::member("sounds", &AppNotificationRule::sounds),
    json::member("badges", &AppNotificationRule::badges), json::member("previews", &AppNotificationRule::previews),
    json::member("lock_screen", &AppNotificationRule::lock_screen),
    json::member("cross_device", &AppNotificationRule::cross_device),
    json::member("priority", &AppNotificationRule::priority),
    json::member("priority_contacts", &AppNotificationRule::priority_contacts),
    json::member("muted_until", &AppNotificationRule::muted_until)};

} // namespace

nlohmann::ordered_json to_ordered_json(const FocusSchedule& s) { return schedule_layout.write(s); }
nlohmann::ordered_json to_ordered_json(const AppNotificationRule& r) { return rule_layout.write(r); }

vesk::Result<FocusSchedule> focus_schedule_from_json(const nlohmann::ordered_json& value)
{
    return schedule_layout.read(value);
}

vesk::Result<AppNotificationRule> app_rule_from_json(const nlohmann::ordered_json& value)
{
    return rule_layout.read(value);
}

// Uses parse_strict, the parser that change_json_file picks when repeated keys must be refused.
vesk::Result<FocusSchedule> parse_focus_schedule(std::string_view text)
{
    auto value = VESK_TRY(json::parse_strict(text));
    return focus_schedule_from_json(value);
}

vesk::Result<AppNotificationRule> parse_app_rule(std::string_view text)
{
    auto value = VESK_TRY(json::parse_strict(text));
    return app_rule_from_json(value);
}

} // namespace settings_store::notification_policy
