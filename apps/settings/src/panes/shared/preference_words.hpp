#pragma once

// The words a preference change is told in: the name the pane gives the
// setting ("Theme", "Sticky keys", "Vim navigation (H J K L)") and the
// sentence for a change, never the key it is stored under.

#include <string>
#include <string_view>
#include <vector>

#include "actions/settings_action.hpp"
#include "desktop_policy/default_apps.hpp"

namespace settings::preference_words {

// The setting's name as its pane shows it. `apps` names the applications
// of per-application keys (their id when none is listed).
std::string setting_label(std::string_view key, const std::vector<desktop_policy::AppCandidate>& apps = {});

// "Theme set to Nord.", "Sticky keys turned on.": the change in the pane's
// words. `shown` is the value as the pane shows it.
std::string changed(std::string_view key, const actions::SettingValue& value,
                    const std::vector<desktop_policy::AppCandidate>& apps = {});
std::string changed_to(std::string_view key, std::string_view shown,
                       const std::vector<desktop_policy::AppCandidate>& apps = {});

// "Theme is already Nord.", "Sticky keys is already on.": the answer to a
// change that found the value in force, so nothing was done.
std::string unchanged(std::string_view key, const actions::SettingValue& value,
                      const std::vector<desktop_policy::AppCandidate>& apps = {});

// The sentence a pane shows for a change that was refused or not stored:
// "Could not change high contrast: <why>."
std::string refused(std::string_view key, std::string_view why,
                    const std::vector<desktop_policy::AppCandidate>& apps = {});

// What a "default_apps." key names, as the Apps & Files page says it
// (".pdf files", "mailto: links"); empty when the key names no kind.
std::string default_app_kind(std::string_view key);

// The application's name among `apps`, else its id.
std::string app_name(std::string_view id, const std::vector<desktop_policy::AppCandidate>& apps);

} // namespace settings::preference_words
