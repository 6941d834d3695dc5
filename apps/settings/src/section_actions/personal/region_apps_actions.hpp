#pragma once

// The Region & Formats, Keyboard Shortcuts and Apps & Files sections as the
// catalogue offers them (preference changes through "settings.action"), and
// the two plain pages that offer nothing but "open".
//
// Calls the catalogue makes, one per section, each built afresh per request
// (the section resource without its leading "open" action):
//   section_actions::personal::region_section(in_force)
//       in_force: the stored locale
//   section_actions::personal::shortcuts_section(stored)
//       stored: the vim flag in force in the desktop-controls
//       configuration, which the vim toggle turns over, and why either file
//       does not read
//   section_actions::personal::default_apps_section(candidates, personal)
//       candidates: the installed default-application candidates, sorted by
//       display name, then by package id; personal: the stored choices
// A stored file that does not read offers no change of it: the section
// carries the reason as a "settings.status" child instead.
//   section_actions::personal::permissions_section()
//   section_actions::personal::about_section()
// A choice requested without one asks for the value in force, as these
// read it.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "desktop_policy/default_apps.hpp"
#include "prefs/sections.hpp"
#include "vesk_actions/resource.hpp"

namespace settings::section_actions::personal {

// The verb of a shortcut identifier: without its leading "shortcuts." (the
// whole identifier when it lacks it), every "_" turned into "-".
std::string shortcut_verb(std::string_view identifier);

// The title of each shortcut identifier, in table order.
struct ShortcutTitle {
    std::string_view identifier;
    std::string_view title;
};
extern const ShortcutTitle shortcut_titles[17];

// The preference key of a resource kind: "default_apps." followed by its
// identifier with every ":" read as ".".
std::string default_app_key(const desktop_policy::ResourceKind& kind);

vesk_actions::Resource region_section(const prefs::Locale& in_force);
// What the stored shortcut files hold for the catalogue; a reason where a
// file is there and does not read.
struct StoredShortcuts {
    bool vim_navigation = false;
    std::optional<std::string> shortcuts_unread{};
    std::optional<std::string> controls_unread{};
};
inline constexpr std::string_view shortcuts_status_id = "settings.keyboard-shortcuts-status";
inline constexpr std::string_view default_apps_status_id = "settings.default-apps-status";

vesk_actions::Resource shortcuts_section(const StoredShortcuts& stored);
inline vesk_actions::Resource shortcuts_section(bool vim_navigation)
{
    return shortcuts_section(StoredShortcuts{.vim_navigation = vim_navigation});
}
// "settings.section:default-apps" (kind "settings.default-apps"): no action
// of its own; one "settings.default-app:" child per resource kind that some
// candidate handles; over stored choices that do not read, a status that
// says why and the children without their action.
vesk_actions::Resource default_apps_section(const std::vector<desktop_policy::AppCandidate>& candidates,
                                            const desktop_policy::PersonalDefaults& personal);
vesk_actions::Resource permissions_section();
vesk_actions::Resource about_section();

} // namespace settings::section_actions::personal
