#pragma once

// What a change of an Appearance setting sets, decided on the section as
// stored, whoever asks for it: the pane, the action host, or the
// Accessibility pane's text size (the same stored value).

#include <string_view>

#include "base/result.hpp"
#include "prefs/member_changes.hpp"
#include "prefs/sections.hpp"

namespace settings::areas::appearance {

using AppearanceChanges = prefs::MemberChanges<prefs::AppearancePrefs>;

// The members one switch ("appearance.high_contrast",
// "appearance.reduce_motion") sets.
vesk::Result<AppearanceChanges> bool_change(std::string_view key, bool on);
// The members one choice ("appearance.theme", "appearance.text_size",
// "appearance.ui_scale") sets. A text that is the label of the stored step
// sets nothing, so a scale between two steps stays as stored; a text that
// names nothing offered is refused with a sentence that lists what is.
vesk::Result<AppearanceChanges> text_change(std::string_view key, std::string_view text,
                                            const prefs::AppearancePrefs& stored);
// The text size alone, as `text_change` decides it.
vesk::Result<AppearanceChanges> text_size_change(std::string_view text, const prefs::AppearancePrefs& stored);

} // namespace settings::areas::appearance
