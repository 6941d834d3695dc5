#pragma once

// Preference changes ("settings.action"), from the action host or from a
// pane's own controls: each is checked against what its section can hold
// and stored where that section lives, whether or not its pane is open, or
// refused with a sentence. Nothing is dropped and nothing is stored as a value the user did
// not ask for.
//
//   appearance.*, a11y.*, notifications.*  "settings.json" (appearance,
//                                          accessibility, notifications)
//   region.*                               "settings.json" (locale)
//   text.*                                 "settings.json" (text_assistance)
//   default_apps.*                         the personal default applications
//   shortcuts.*                            the desktop shortcuts and controls
//   a section's own values                 "settings.json", the section named
//                                          by the section's slug, under the key
//
// Every key is declared in the row of its section (preference_declaration.hpp);
// a key without a declaration is refused with a sentence. A value has one
// path, one check and one answer whoever changes it.
//
// A stored section that does not read is never replaced by defaults behind
// the user's back: a change to it is refused and the file left as it is.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "actions/settings_action.hpp"
#include "base/result.hpp"
#include "desktop_policy/default_apps.hpp"
#include "pane_id.hpp"

namespace settings::preference_changes {

// Where the changes are stored; unset members use the desktop's places.
struct Stores {
    std::optional<std::filesystem::path> settings_file;
    std::optional<std::filesystem::path> default_apps_file;
    std::optional<std::filesystem::path> shortcuts_file;
    std::optional<std::filesystem::path> desktop_controls_file;
    // The installed applications a default may name.
    std::vector<desktop_policy::AppCandidate> candidates;
};

// Checks and stores one change. The answer is the sentence for the caller
// ("Theme set to Nord."); the error a refusal or a failed write.
vesk::Result<std::string> store(const actions::SettingsAction& action, const Stores& stores);

// The value a section-value key holds: none when nothing is stored (the
// pane shows its default); an error for a key of another store and for a
// stored section or value that does not read.
vesk::Result<std::optional<actions::SettingValue>> section_value(std::string_view key, const Stores& stores = {});
// The same as the window last read settings.json (prefs::member_in_force):
// on the interface thread the file itself is never read.
vesk::Result<std::optional<actions::SettingValue>> section_value_in_force(std::string_view key);
// The settings.json sections that hold sections' own values (their slugs):
// the window's reading keeps their text, for `section_value_in_force`.
std::vector<std::string> section_value_sections();

// The sentence a carried-out change answers with, as `store` gives it.
std::string done_message(const actions::SettingsAction& action);

} // namespace settings::preference_changes
