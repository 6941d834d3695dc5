#pragma once

// Every preference key "settings.action" takes is declared here once: its
// section, the type of its value and the store that keeps it. The key space
// check, the routing of a change to its store and the section a key belongs
// to are all read from these declarations, so a key cannot be admitted
// without a place to go.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "pane_id.hpp"

namespace settings::actions {

enum class PreferenceType : std::uint8_t { Bool, Text };

// Where a change is kept.
enum class PreferenceStore : std::uint8_t {
    Appearance,         // the "appearance" section of settings.json
    Accessibility,      // the "accessibility" section (some keys write "appearance")
    Notifications,      // the "notifications" section, the focus schedule included
    NotificationApp,    // one application's rule in the "notifications" section
    Region,             // the "locale" section
    TextAssistance,     // the "text_assistance" section, owned by the input layer
    DefaultApp,         // the personal default applications
    Shortcut,           // the keyboard shortcut configuration
    DesktopControls,    // the desktop controls configuration
};

// How a declaration matches a key.
enum class KeyMatch : std::uint8_t {
    Exact,      // the key itself
    Family,     // `key` is a prefix and `suffix` the end; the part between names an item
};

struct PreferenceKey {
    std::string_view key;
    PreferenceType type;
    PreferenceStore store;
    PaneId section;
    KeyMatch match = KeyMatch::Exact;
    std::string_view suffix = {};
};

// Every declaration, exact keys first.
std::span<const PreferenceKey> preference_keys();

// The declaration the key falls under; none for a key that has none. A
// family's item must be a plain identifier (letters, digits, "-", "." and
// "_") of a bounded length.
const PreferenceKey* preference_key(std::string_view key);

// The item a family key names ("org.example.Mail" in
// "notifications.app.org.example.Mail.banners"); empty for an exact key.
std::string_view family_item(const PreferenceKey& declaration, std::string_view key);

// The section that shows the key, from its declaration.
std::optional<PaneId> section_of_key(std::string_view key);

} // namespace settings::actions
