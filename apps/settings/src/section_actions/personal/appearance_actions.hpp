#pragma once

// The Appearance, Accessibility and Notifications sections as the catalogue
// offers them: preference changes through "settings.action" only.
//
// Calls the catalogue makes, one per section, each built afresh per request
// (the section resource without its leading "open" action):
//   section_actions::personal::appearance_section(form, preferences)
//   section_actions::personal::accessibility_section(preferences, tools)
//       tools: whether the on-screen keyboard and a speech engine are
//       available on this device at that moment
//   section_actions::personal::notifications_section(form, preferences, apps)
//       apps: the notification application list, sorted by display name,
//       then by application id
// `form` is the form document that accompanies the resource query and
// `preferences` the stored "settings.json" record. A choice requested
// without one asks for the stored value, the one in force: never a value
// only a form holds.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vesk_actions/binding.hpp"
#include "vesk_actions/resource.hpp"

namespace collab_doc {
class Document;
}

namespace settings::prefs {
struct SettingsPrefs;
}

namespace settings::section_actions::personal {

// The assistive tools whose actions exist only while they are installed.
struct AccessibilityTools {
    bool on_screen_keyboard = false;
    bool speech_engine = false;
};

// One application offered per-application notification rules.
struct NotificationApp {
    std::string id;
    std::string name;
};

// The option labels nearest a stored value, as the panes label them.
// "Small" 0.85, "Default" 1.0, "Large" 1.15, "Larger" 1.3; ties keep the
// earlier; "Default" when nothing is nearer (a scale that is not a number).
std::string_view text_size_label(double text_scale);
// "Default" 24, "Large" 36, "Larger" 48, "Largest" 64 pixels; ties keep the smaller.
std::string_view cursor_size_label(std::uint32_t pixels);

vesk_actions::Resource appearance_section(const collab_doc::Document& form, const prefs::SettingsPrefs& preferences);
vesk_actions::Resource accessibility_section(const prefs::SettingsPrefs& preferences,
                                             AccessibilityTools tools);
vesk_actions::Resource notifications_section(const collab_doc::Document& form, const prefs::SettingsPrefs& preferences,
                                             const std::vector<NotificationApp>& apps);

// Accessibility pane: its toggles and drop-down lists by verb, on the
// section built from an empty form document and the default preferences.
// None when the action is missing (a tool that is not installed): the
// control is then built unbound.
std::optional<vesk_actions::ActionBinding> accessibility_toggle_binding(std::string_view verb, AccessibilityTools tools);
std::optional<vesk_actions::ActionBinding> accessibility_choice_binding(std::string_view verb, AccessibilityTools tools);

} // namespace settings::section_actions::personal
