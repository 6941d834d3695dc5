#pragma once

// What a change of a Notifications setting sets, decided on the section as
// stored, whoever asks for it: the pane or the action host.

#include <string_view>

#include "base/result.hpp"
#include "prefs/member_changes.hpp"
#include "prefs/sections.hpp"

namespace settings::areas::notifications {

using NotificationChanges = prefs::MemberChanges<prefs::NotificationPrefs>;

// The members one switch of the whole desktop ("notifications.show_banners",
// "notifications.focus.enabled", …) sets.
vesk::Result<NotificationChanges> bool_change(std::string_view key, bool on, const prefs::NotificationPrefs& stored);
// The members one choice of the quiet hours ("notifications.focus.start",
// "…end", "…days") sets. The days in force, in the words the pane shows
// them, set nothing.
vesk::Result<NotificationChanges> text_change(std::string_view key, std::string_view text,
                                              const prefs::NotificationPrefs& stored);

// One application's rule: `field` is what the key names of it ("banners",
// "priority_contacts", …, or "mute" with `mute` the label chosen).
// The mute in force, as the pane labels it, sets nothing: it is not started
// again; nor does a rule that says only the defaults for an application
// that has none.
vesk::Result<NotificationChanges> app_switch_change(std::string_view app, std::string_view field, bool on,
                                                    const prefs::NotificationPrefs& stored);
vesk::Result<NotificationChanges> app_mute_change(std::string_view app, std::string_view mute,
                                                  const prefs::NotificationPrefs& stored);

} // namespace settings::areas::notifications
