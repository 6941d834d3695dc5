#pragma once

// How a section declares a preference key it shows: the key (or a family of
// keys), the type of its value, the store that keeps it and the words its
// pane gives it. Each section lists its declarations in its row
// (panes/<name>/section_row.cpp); the key space, the routing of a change to
// its store and the section a key belongs to are all read from them
// (catalogue/preference_keys.hpp), so a key cannot be admitted without a
// place to go.

#include <cstdint>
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
    // A value of the section's own: the member named by the key in the
    // settings.json section named by the section's slug. A new section's
    // keys need no store of their own.
    SectionValue,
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
    // The setting's name as its pane shows it ("Sticky keys"); empty for a
    // family, whose names are made from the item.
    std::string_view label = {};
    KeyMatch match = KeyMatch::Exact;
    std::string_view suffix = {};
    // The texts a text key takes, where it takes only these; checked by the
    // section-value store (the other stores check their own).
    std::span<const std::string_view> choices = {};
    // The section whose row declares the key, filled in from the registry.
    PaneId section = PaneId(PaneId::no_request);
};

constexpr PreferenceKey exact_key(std::string_view key, PreferenceType type, PreferenceStore store,
                                  std::string_view label)
{
    return PreferenceKey{.key = key, .type = type, .store = store, .label = label};
}

constexpr PreferenceKey family_key(std::string_view prefix, std::string_view suffix, PreferenceType type,
                                   PreferenceStore store)
{
    return PreferenceKey{.key = prefix, .type = type, .store = store, .match = KeyMatch::Family, .suffix = suffix};
}

} // namespace settings::actions
