#include "settings_store/notification_policy.hpp"

#include <nlohmann/json.hpp>

#include "settings_store/strict_json.hpp"

namespace settings_store::notification_policy {

namespace {

nlohmann::ordered_json optional_bool(const std::optional<bool>& v)
{
    return v ? nlohmann::ordered_json(*v) : nlohmann::ordered_json();
}

} // namespace

nlohmann::ordered_json to_ordered_json(const FocusSchedule& s)
{
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    out["enabled"] = s.enabled;
    out["start_minute"] = s.start_minute;
    out["end_minute"] = s.end_minute;
    out["weekdays"] = s.weekdays;
    out["allow_priority"] = s.allow_priority;
    return out;
}

nlohmann::ordered_json to_ordered_json(const AppNotificationRule& r)
{
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    out["banners"] = optional_bool(r.banners);
    out["sounds"] = optional_bool(r.sounds);
    out["badges"] = optional_bool(r.badges);
    out["previews"] = optional_bool(r.previews);
    out["lock_screen"] = optional_bool(r.lock_screen);
    out["cross_device"] = optional_bool(r.cross_device);
    out["priority"] = r.priority;
    out["priority_contacts"] = r.priority_contacts;
    out["muted_until"] = r.muted_until ? nlohmann::ordered_json(*r.muted_until) : nlohmann::ordered_json();
    return out;
}

vesk::Result<FocusSchedule> focus_schedule_from_json(const nlohmann::ordered_json& value)
{
    auto f = VESK_TRY(json::Fields::of(value, "FocusSchedule", focus_schedule_keys));
    FocusSchedule s;
    VESK_TRY_VOID(f.read("enabled", s.enabled));
    VESK_TRY_VOID(f.read("start_minute", s.start_minute));
    VESK_TRY_VOID(f.read("end_minute", s.end_minute));
    VESK_TRY_VOID(f.read("weekdays", s.weekdays));
    VESK_TRY_VOID(f.read("allow_priority", s.allow_priority));
    return s;
}

vesk::Result<AppNotificationRule> app_rule_from_json(const nlohmann::ordered_json& value)
{
    auto f = VESK_TRY(json::Fields::of(value, "AppNotificationRule", app_rule_keys));
    AppNotificationRule r;
    VESK_TRY_VOID(f.read("banners", r.banners));
    VESK_TRY_VOID(f.read("sounds", r.sounds));
    VESK_TRY_VOID(f.read("badges", r.badges));
    VESK_TRY_VOID(f.read("previews", r.previews));
    VESK_TRY_VOID(f.read("lock_screen", r.lock_screen));
    VESK_TRY_VOID(f.read("cross_device", r.cross_device));
    VESK_TRY_VOID(f.read("priority", r.priority));
    VESK_TRY_VOID(f.read("priority_contacts", r.priority_contacts));
    VESK_TRY_VOID(f.read("muted_until", r.muted_until));
    return r;
}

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
