/*
 * Turns a key and a requested value into the set of preference members to write, without writing
 * anything itself. Each function starts from the stored section, alters one value and returns the
 * change, an empty change when nothing needs setting, or an error with a message. Focus settings
 * and application rules are nested inside larger members, so these are copied whole, edited and
 * set again; their other values stay as stored.
 */
#include "areas/notifications/notification_changes.hpp"

#include <optional>
#include <string>

#include <fmt/format.h>

#include "areas/notifications/notification_options.hpp"

namespace settings::areas::notifications {

namespace {

using N = prefs::NotificationPrefs;
using Rule = settings_store::notification_policy::AppNotificationRule;

// Ties a key to the boolean member it sets. Only direct members of the section fit a pointer of
// this type, so the focus switch is handled apart in bool_change.
struct Flag {
    std::string_view key;
    bool N::*field;
};
constexpr Flag flags[] = {
    {"notifications.do_not_disturb", &N::do_not_disturb},
    {"notifications.show_banners", &N::show_banners},
    {"notifications.show_previews", &N::show_previews},
    {"notifications.play_sounds", &N::play_sounds},
    {"notifications.show_on_lock_screen", &N::show_on_lock_screen},
    {"notifications.show_badges", &N::show_badges},
};

// "Not muted, For 1 hour, For 8 hours or For 24 hours"
template <typename Option, std::size_t Count>
std::string offered(const std::array<Option, Count>& options)
{
    std::string out;
    // The last label is joined with " or ", the earlier ones with commas: three labels give "A, B
    // or C", a single one stands alone.
    for (std::size_t i = 0; i < Count; ++i)
        out += (i == 0 ? "" : i + 1 == Count ? " or " : ", ") + std::string(options[i].label);
    return out;
}

// The rules are one member: one application's is set among them as they
// are stored.
NotificationChanges with_rule(std::string_view app, const Rule& rule, const N& stored)
{
    const std::string id(app);
    // An application without a rule stays without one while the result equals the defaults. Once a
    // rule is stored, it is written even when it returns to the defaults.
    if (!stored.per_app.contains(id) && rule == Rule{})
        return {};
    auto rules = stored.per_app;
    rules[id] = rule;
    return NotificationChanges{}.set(&N::per_app, std::move(rules));
}

// The stored rule, or the defaults for an application that has none, so callers can change one
// field in either case.
Rule rule_of(std::string_view app, const N& stored)
{
    const auto found = stored.per_app.find(std::string(app));
    return found == stored.per_app.end() ? Rule{} : found->second;
}

} // namespace

vesk::Result<NotificationChanges> bool_change(std::string_view key, bool on, const N& stored)
{
    for (const auto& flag : flags)
        if (key == flag.key)
            return NotificationChanges{}.set(flag.field, on);
    if (key == "notifications.focus.enabled") {
        // The schedule is one member: the field asked for is set in it as
        // it is stored.
        auto focus = stored.focus;
        focus.enabled = on;
        return NotificationChanges{}.set(&N::focus, focus);
    }
    return std::unexpected(vesk::Error{fmt::format("{} is not a notifications switch", key)});
}

vesk::Result<NotificationChanges> text_change(std::string_view key, std::string_view text, const N& stored)
{
    auto focus = stored.focus;
    if (key == "notifications.focus.start" || key == "notifications.focus.end") {
        // Any minute of the day is accepted here, not only the times in the option table.
        auto minute = parse_clock_minute(text);
        if (!minute)
            return std::unexpected(vesk::Error{
                fmt::format("“{}” is not a time of day; write it as hours and minutes, like 22:00", text)});
        (key.ends_with("start") ? focus.start_minute : focus.end_minute) = *minute;
        return NotificationChanges{}.set(&N::focus, focus);
    }
    if (key == "notifications.focus.days") {
        // Compared before parsing, because the text of the stored days can be a list such as "Mon,
        // Wed" that parse_focus_days does not know. Handing back what is shown then succeeds and
        // changes nothing.
        if (text == focus_days_text(stored.focus.weekdays))
            return NotificationChanges{};
        auto bits = parse_focus_days(text);
        if (!bits)
            return std::unexpected(vesk::Error{fmt::format("the focus days “{}” are not offered; choose {}", text,
                                                           offered(focus_day_options))});
        focus.weekdays = *bits;
        return NotificationChanges{}.set(&N::focus, focus);
    }
    return std::unexpected(vesk::Error{fmt::format("{} is not a notifications choice", key)});
}

vesk::Result<NotificationChanges> app_switch_change(std::string_view app, std::string_view field, bool on,
                                                    const N& stored)
{
    Rule rule = rule_of(app, stored);
    if (field == "banners")
        rule.banners = on;
    else if (field == "previews")
        rule.previews = on;
    else if (field == "sounds")
        rule.sounds = on;
    else if (field == "badges")
        rule.badges = on;
    else if (field == "priority")
        rule.priority = on;
    else if (field == "priority_contacts")
        rule.priority_contacts = on;
    else
        return std::unexpected(vesk::Error{fmt::format("{} is not a switch of an application's notifications", field)});
    return with_rule(app, rule, stored);
}

vesk::Result<NotificationChanges> app_mute_change(std::string_view app, std::string_view mute, const N& stored)
{
    Rule rule = rule_of(app, stored);
    // Read once, so the label compared and the new deadline refer to the same instant.
    const auto now = unix_now();
    // Must precede the parse: with 20 minutes left the label is still that of one hour, and going
    // on would push the deadline back to a full hour.
    if (mute == mute_label(rule.muted_until, now))
        return NotificationChanges{};
    const auto seconds = mute_seconds(mute);
    if (!seconds)
        return std::unexpected(vesk::Error{fmt::format("“{}” is not offered; choose {}", mute, offered(mute_options))});
    // Stored as an absolute time in seconds. An option of zero seconds clears the deadline instead
    // of storing one that has already passed.
    rule.muted_until = *seconds > 0 ? std::optional<std::int64_t>(now + *seconds) : std::nullopt;
    return with_rule(app, rule, stored);
}

} // namespace settings::areas::notifications
