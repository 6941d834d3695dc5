/*
 * Builds the region, keyboard shortcut, default application, permissions and about sections. Each
 * change is an action whose closure encodes a settings change under a stored key, with the value
 * taken from the request. Where saved state could not be read, the actions that would change it
 * are left out and a status child gives the reason. Resource ids, verbs and stored keys are
 * derived from the same identifiers, so renaming an identifier changes all that depend on it.
 */
#include "section_actions/personal/region_apps_actions.hpp"

#include <algorithm>
#include <set>
#include <string>
#include <utility>

#include "areas/default_apps/personal_apps.hpp"
#include "areas/region_formats/region_options.hpp"
#include "catalogue/preference_action.hpp"
#include "desktop_policy/kind_names.hpp"
#include "section_actions/personal/personal_common.hpp"

namespace settings::section_actions::personal {

namespace {

using actions::SettingsAction;
using vesk_actions::ActionArgs;
using vesk_actions::ActionSpec;
using vesk_actions::Resource;

// A free text with no fallback: a missing argument is the empty text,
// which applying refuses.
ActionSpec shortcut_spec(const ShortcutTitle& shortcut)
{
    std::string label = "Set ";
    label += shortcut.title;
    label += " shortcut";
    // The verb is the shortened identifier, while the closure keeps the full one as the stored
    // key: "shortcuts.lock" is set through the verb "lock".
    return ActionSpec::new_setting(shortcut_verb(shortcut.identifier), label, "e.g. Super+K",
                                   {text_param("choice", "Shortcut")}, 0,
                                   [key = std::string(shortcut.identifier)](const ActionArgs& args) {
                                       return actions::encode_setting_action(
                                           SettingsAction::set_text(key, text_arg(args, "choice")));
                                   })
        .with_contract(actions::preference_contract());
}

// `current`: the application that opens the kind now, which a request
// without a choice asks for.
Resource handler_resource(const desktop_policy::ResourceKind& kind, std::vector<std::string> options,
                          std::string current)
{
    // The resource id keeps the kind's identifier as it is; only the stored key has its colons
    // replaced.
    const std::string key = default_app_key(kind);
    Resource resource = Resource::new_owned("settings.default-app:" + kind.identifier(), desktop_policy::kind_name(kind),
                                            "settings.default-app-handler");
    resource.actions.push_back(
        ActionSpec::new_setting("set-handler", "Set default application", "Choose an installed application",
                                {text_param("choice", "Installed application", std::move(options)).optional()}, 0,
                                [key, current = std::move(current)](const ActionArgs& args) {
                                    // A missing choice falls back to `current`, so such a request
                                    // asks for what is already in force. The closure owns both
                                    // texts and does not depend on the candidates they came from.
                                    return actions::encode_setting_action(
                                        SettingsAction::set_text(key, args.text("choice").value_or(current)));
                                })
            .with_contract(actions::preference_contract()));
    return resource;
}

} // namespace

// Each identifier is the key the action writes and also the source of its verb, so it must stay
// unique after shortening. Actions are listed in this order.
const ShortcutTitle shortcut_titles[17] = {
    {"shortcuts.search", "Open search"},
    {"shortcuts.overview", "Workspace overview"},
    {"shortcuts.lock", "Lock the screen"},
    {"shortcuts.quick_settings", "Quick Settings"},
    {"shortcuts.help", "Desktop help"},
    {"shortcuts.focus_previous_window", "Focus previous window"},
    {"shortcuts.focus_next_window", "Focus next window"},
    {"shortcuts.previous_tab", "Previous tab"},
    {"shortcuts.next_tab", "Next tab"},
    {"shortcuts.previous_strip", "Previous strip"},
    {"shortcuts.next_strip", "Next strip"},
    {"shortcuts.previous_workspace", "Previous workspace"},
    {"shortcuts.next_workspace", "Next workspace"},
    {"shortcuts.move_group_left", "Move group left"},
    {"shortcuts.move_group_right", "Move group right"},
    {"shortcuts.resize_narrower", "Make window narrower"},
    {"shortcuts.resize_wider", "Make window wider"},
};

// "shortcuts.focus_next_window" becomes "focus-next-window". An identifier without the prefix only
// has its underscores replaced.
std::string shortcut_verb(std::string_view identifier)
{
    constexpr std::string_view prefix = "shortcuts.";
    if (identifier.starts_with(prefix))
        identifier.remove_prefix(prefix.size());
    std::string verb(identifier);
    std::replace(verb.begin(), verb.end(), '_', '-');
    return verb;
}

// A kind identified as "a:b" is stored under "default_apps.a.b".
std::string default_app_key(const desktop_policy::ResourceKind& kind)
{
    std::string key = kind.identifier();
    std::replace(key.begin(), key.end(), ':', '.');
    return "default_apps." + key;
}

// Offers one choice per regional format, each shown with the label of the value in `in_force`.
Resource region_section(const prefs::Locale& in_force)
{
    namespace region = areas::region_formats;
    Resource section = section_resource_of(sections::region_formats);
    // `field` ties a row together: it selects the stored key, the options and the current label.
    struct Row {
        std::string_view verb;
        std::string_view label;
        region::Field field;
    };
    constexpr Row rows[] = {
        {"currency", "Set currency", region::Field::Currency},
        {"date", "Set date format", region::Field::DateFormat},
        {"time", "Set time format", region::Field::TimeFormat},
        {"measurement", "Set measurement units", region::Field::Measurement},
        {"number", "Set number format", region::Field::NumberStyle},
        {"first-day", "Set first day of week", region::Field::FirstDay},
    };
    for (const auto& row : rows) {
        const region::RegionSetting& setting = region::setting(row.field);
        section.actions.push_back(actions::setting_choice_spec(row.verb, row.label, setting.committed_key, row.label,
                                                               setting.options, region::label_of(in_force, row.field)));
    }
    return section;
}

// The two read errors are handled separately: unreadable desktop controls remove only the vim
// toggle, and unreadable shortcuts remove only the shortcut actions.
Resource shortcuts_section(const StoredShortcuts& stored)
{
    Resource section = section_resource_of(sections::keyboard_shortcuts);
    if (!stored.controls_unread)
        section.actions.push_back(actions::preference_toggle_spec("vim-mode", "shortcuts.vim_mode",
                                                                  stored.vim_navigation,
                                                                  "Vim-style desktop navigation"));
    if (!stored.shortcuts_unread)
        for (const auto& shortcut : shortcut_titles)
            section.actions.push_back(shortcut_spec(shortcut));
    // Both failures share one status child. If both occur, the second sentence is appended after a
    // single space; if only the controls fail, the text starts without one.
    std::string status;
    if (stored.shortcuts_unread)
        status = "Your saved keyboard shortcuts could not be read (" + *stored.shortcuts_unread +
                 "); they cannot be changed until they read.";
    if (stored.controls_unread)
        status += std::string(status.empty() ? "" : " ") + "Your saved desktop controls could not be read (" +
                  *stored.controls_unread + "); vim navigation cannot be changed until they read.";
    // When everything could be read, the section has no children at all.
    if (!status.empty())
        section.children.push_back(
            Resource::new_owned(std::string(shortcuts_status_id), std::move(status), vesk_actions::status_kind));
    return section;
}

// Lists one child per kind that the candidates declare, with the installed applications for that
// kind as options.
Resource default_apps_section(const std::vector<desktop_policy::AppCandidate>& candidates,
                              const desktop_policy::PersonalDefaults& personal)
{
    Resource section = section_resource_of(sections::default_apps);
    // The set removes kinds declared by several applications and fixes their order, so the
    // children do not depend on the order of the candidates.
    std::set<desktop_policy::ResourceKind> kinds;
    for (const auto& candidate : candidates)
        kinds.insert(candidate.kinds.begin(), candidate.kinds.end());
    // Tested before any default is resolved, so unread personal choices never pass for an
    // application in force.
    if (personal.load_error()) {
        // Each kind is still listed, without a choice, so a caller asking to
        // set one hears why it cannot from the section's status.
        section.children.push_back(Resource::new_owned(std::string(default_apps_status_id),
                                                       "Your saved default apps could not be read (" +
                                                           *personal.load_error() +
                                                           "); none can be chosen until they read.",
                                                       vesk_actions::status_kind));
        for (const auto& kind : kinds)
            section.children.push_back(Resource::new_owned("settings.default-app:" + kind.identifier(),
                                                           std::string(desktop_policy::kind_name(kind)),
                                                           "settings.default-app-handler"));
        return section;
    }
    for (const auto& kind : kinds) {
        std::vector<std::string> options;
        for (const auto& candidate : candidates)
            if (candidate.handles(kind))
                options.push_back(areas::default_apps::candidate_label(candidate));
        // A kind that no candidate handles has nothing to offer, so it gets no child.
        if (options.empty())
            continue;
        // unique removes only neighbouring duplicates, so the sort must come first: Mail, Files,
        // Mail becomes Files, Mail. Applications with the same label share one option.
        std::sort(options.begin(), options.end());
        options.erase(std::unique(options.begin(), options.end()), options.end());
        // The application in force by its option, or by its id where it is
        // a personal choice of an application not installed here.
        const std::string id =
            desktop_policy::DefaultAppResolver::resolve(kind, candidates, personal, std::nullopt).value_or("");
        // Starts as the id and is replaced by the label of an installed candidate that handles the
        // kind, so that it matches the text used in `options`.
        std::string current = id;
        for (const auto& candidate : candidates)
            if (candidate.id == id && candidate.handles(kind))
                current = areas::default_apps::candidate_label(candidate);
        // Both values belong to this pass of the loop, so they can be moved into the resource.
        section.children.push_back(handler_resource(kind, std::move(options), std::move(current)));
    }
    return section;
}

// Adds no actions or children of its own to the plain section resource.
Resource permissions_section()
{
    return section_resource_of(sections::permissions);
}

Resource about_section()
{
    return section_resource_of(sections::about);
}

} // namespace settings::section_actions::personal
