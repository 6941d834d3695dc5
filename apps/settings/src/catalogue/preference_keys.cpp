#include "catalogue/preference_keys.hpp"

#include "catalogue/preference_action.hpp"

#include <algorithm>
#include <array>

namespace settings::actions {

namespace {

using enum PreferenceType;
using S = PreferenceStore;

constexpr std::size_t max_app_id_bytes = 160;

constexpr PreferenceKey exact(std::string_view key, PreferenceType type, PreferenceStore store, PaneId section)
{
    return PreferenceKey{key, type, store, section};
}

constexpr PreferenceKey family(std::string_view prefix, std::string_view suffix, PreferenceType type,
                               PreferenceStore store, PaneId section)
{
    return PreferenceKey{prefix, type, store, section, KeyMatch::Family, suffix};
}

constexpr auto appearance = sections::appearance;
constexpr auto a11y = sections::accessibility;
constexpr auto notes = sections::notifications;
constexpr auto region = sections::region_formats;
constexpr auto shortcuts = sections::keyboard_shortcuts;

constexpr auto declarations = std::to_array<PreferenceKey>({
    exact("appearance.theme", Text, S::Appearance, appearance),
    exact("appearance.text_size", Text, S::Appearance, appearance),
    exact("appearance.ui_scale", Text, S::Appearance, appearance),
    exact("appearance.high_contrast", Bool, S::Appearance, appearance),
    exact("appearance.reduce_motion", Bool, S::Appearance, appearance),

    exact("a11y.text_size", Text, S::Accessibility, a11y),
    exact("a11y.cursor_size", Text, S::Accessibility, a11y),
    exact("a11y.color_filter", Text, S::Accessibility, a11y),
    exact("a11y.magnifier", Text, S::Accessibility, a11y),
    exact("a11y.switch_keys", Text, S::Accessibility, a11y),
    exact("a11y.switch_scan", Text, S::Accessibility, a11y),
    exact("a11y.reader_rate", Text, S::Accessibility, a11y),
    exact("a11y.reader_voice", Text, S::Accessibility, a11y),
    exact("a11y.high_contrast", Bool, S::Accessibility, a11y),
    exact("a11y.reduce_motion", Bool, S::Accessibility, a11y),
    exact("a11y.large_cursor", Bool, S::Accessibility, a11y),
    exact("a11y.sticky_keys", Bool, S::Accessibility, a11y),
    exact("a11y.slow_keys", Bool, S::Accessibility, a11y),
    exact("a11y.on_screen_keyboard", Bool, S::Accessibility, a11y),
    exact("a11y.visual_alerts", Bool, S::Accessibility, a11y),
    exact("a11y.screen_reader", Bool, S::Accessibility, a11y),
    exact("a11y.cursor_crosshair", Bool, S::Accessibility, a11y),
    exact("a11y.thick_text_caret", Bool, S::Accessibility, a11y),
    exact("a11y.switch_control", Bool, S::Accessibility, a11y),

    exact("notifications.do_not_disturb", Bool, S::Notifications, notes),
    exact("notifications.show_banners", Bool, S::Notifications, notes),
    exact("notifications.show_previews", Bool, S::Notifications, notes),
    exact("notifications.play_sounds", Bool, S::Notifications, notes),
    exact("notifications.show_on_lock_screen", Bool, S::Notifications, notes),
    exact("notifications.show_badges", Bool, S::Notifications, notes),
    exact("notifications.focus.enabled", Bool, S::Notifications, notes),
    exact("notifications.focus.start", Text, S::Notifications, notes),
    exact("notifications.focus.end", Text, S::Notifications, notes),
    exact("notifications.focus.days", Text, S::Notifications, notes),

    exact("region.currency", Text, S::Region, region),
    exact("region.date_format", Text, S::Region, region),
    exact("region.time_format", Text, S::Region, region),
    exact("region.measurement", Text, S::Region, region),
    exact("region.number_style", Text, S::Region, region),
    exact("region.first_day", Text, S::Region, region),

    exact("text.check_spelling", Bool, S::TextAssistance, sections::mouse_keyboard),
    exact("text.auto_correct", Bool, S::TextAssistance, sections::mouse_keyboard),

    exact("shortcuts.vim_mode", Bool, S::DesktopControls, shortcuts),
    // One key per shortcut of the shortcut table (shortcut_setting_keys).
    family("shortcuts.", "", Text, S::Shortcut, shortcuts),

    // One application's notification rule: "notifications.app." + id + field.
    family("notifications.app.", ".banners", Bool, S::NotificationApp, notes),
    family("notifications.app.", ".previews", Bool, S::NotificationApp, notes),
    family("notifications.app.", ".sounds", Bool, S::NotificationApp, notes),
    family("notifications.app.", ".badges", Bool, S::NotificationApp, notes),
    family("notifications.app.", ".priority", Bool, S::NotificationApp, notes),
    family("notifications.app.", ".priority_contacts", Bool, S::NotificationApp, notes),
    family("notifications.app.", ".mute", Text, S::NotificationApp, notes),
    // The application that opens one kind of resource: "default_apps." + the
    // kind's identifier ("scheme.mailto", "mime.text.html"). Which kinds
    // exist is known only from the installed applications, checked when
    // the change is stored.
    family("default_apps.", "", Text, S::DefaultApp, sections::default_apps),
});

bool plain_identifier(std::string_view text)
{
    return !text.empty() && text.size() <= max_app_id_bytes && !has_invalid_target_char(text);
}

// The form's own bookkeeping keys ("….edit", "….error") are never a setting.
bool form_bookkeeping(std::string_view key) { return key.ends_with(".edit") || key.ends_with(".error"); }

bool item_fits(const PreferenceKey& declaration, std::string_view key, std::string_view item)
{
    switch (declaration.store) {
    case PreferenceStore::DefaultApp: return !item.empty();
    case PreferenceStore::Shortcut: return std::ranges::find(shortcut_setting_keys, key) != shortcut_setting_keys.end();
    default: return plain_identifier(item);
    }
}

} // namespace

std::span<const PreferenceKey> preference_keys() { return declarations; }

std::string_view family_item(const PreferenceKey& declaration, std::string_view key)
{
    if (declaration.match == KeyMatch::Exact || key.size() < declaration.key.size() + declaration.suffix.size())
        return {};
    return key.substr(declaration.key.size(), key.size() - declaration.key.size() - declaration.suffix.size());
}

const PreferenceKey* preference_key(std::string_view key)
{
    for (const auto& declaration : declarations)
        if (declaration.match == KeyMatch::Exact && declaration.key == key)
            return &declaration;
    if (form_bookkeeping(key))
        return nullptr;
    for (const auto& declaration : declarations) {
        if (declaration.match != KeyMatch::Family || !key.starts_with(declaration.key) ||
            !key.ends_with(declaration.suffix))
            continue;
        if (item_fits(declaration, key, family_item(declaration, key)))
            return &declaration;
    }
    return nullptr;
}

std::optional<PaneId> section_of_key(std::string_view key)
{
    if (const auto* declaration = preference_key(key))
        return declaration->section;
    return std::nullopt;
}

} // namespace settings::actions
