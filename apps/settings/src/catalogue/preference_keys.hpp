#pragma once

// Every preference key "settings.action" takes is declared once, in the row
// of the section that shows it (preference_declaration.hpp): the type of its
// value, the store that keeps it and its name. The key space check, the
// routing of a change to its store and the section a key belongs to are all
// read from these declarations, so a key cannot be admitted without a place
// to go.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "pane_id.hpp"
#include "preference_declaration.hpp"

namespace settings::actions {

// Every declaration, section by section in registry order, each with its
// section filled in.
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
