#include "section_actions/personal/region_apps_actions.hpp"

#include <algorithm>
#include <set>
#include <string>
#include <utility>

#include "catalogue/preference_action.hpp"
#include "collab_doc/document.hpp"
#include "desktop_policy/kind_names.hpp"
#include "section_actions/personal/personal_common.hpp"

namespace settings::section_actions::personal {

namespace {

using actions::SettingsAction;
using vesk_actions::ActionArgs;
using vesk_actions::ActionSpec;
using vesk_actions::Resource;

struct RegionRow {
    std::string_view verb;
    std::string_view label;
    std::vector<std::string> options;
    std::string_view key;
    std::string_view fallback;
};

// A free text with no fallback: a missing argument is the empty text,
// which applying refuses.
ActionSpec shortcut_spec(const ShortcutTitle& shortcut)
{
    std::string label = "Set ";
    label += shortcut.title;
    label += " shortcut";
    return ActionSpec::new_setting(shortcut_verb(shortcut.identifier), label, "e.g. Super+K",
                                   {text_param("choice", "Shortcut")}, 0,
                                   [key = std::string(shortcut.identifier)](const ActionArgs& args) {
                                       return actions::encode_setting_action(
                                           SettingsAction::set_text(key, text_arg(args, "choice")));
                                   })
        .with_contract(actions::preference_contract());
}

Resource handler_resource(const collab_doc::Document& form, const desktop_policy::ResourceKind& kind,
                          std::vector<std::string> options)
{
    const std::string key = default_app_key(kind);
    std::string current = text_or(form, key, options.front());
    Resource resource = Resource::new_owned("settings.default-app:" + kind.identifier(), desktop_policy::kind_name(kind),
                                            "settings.default-app-handler");
    resource.actions.push_back(
        ActionSpec::new_setting("set-handler", "Set default application", "Choose an installed application",
                                {text_param("choice", "Installed application", std::move(options)).optional()}, 0,
                                [key, current = std::move(current)](const ActionArgs& args) {
                                    return actions::encode_setting_action(
                                        SettingsAction::set_text(key, args.text("choice").value_or(current)));
                                })
            .with_contract(actions::preference_contract()));
    return resource;
}

} // namespace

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

std::string shortcut_verb(std::string_view identifier)
{
    constexpr std::string_view prefix = "shortcuts.";
    if (identifier.starts_with(prefix))
        identifier.remove_prefix(prefix.size());
    std::string verb(identifier);
    std::replace(verb.begin(), verb.end(), '_', '-');
    return verb;
}

std::string default_app_key(const desktop_policy::ResourceKind& kind)
{
    std::string key = kind.identifier();
    std::replace(key.begin(), key.end(), ':', '.');
    return "default_apps." + key;
}

Resource region_section(const collab_doc::Document& form)
{
    Resource section = section_resource_of(sections::region_formats);
    const RegionRow rows[] = {
        {"currency", "Set currency", {"USD", "EUR", "GBP", "JPY", "CHF", "CAD", "AUD", "CNY", "INR"}, "region.currency",
         "USD"},
        // The fallback "ISO" is not one of the options; the pane reads it.
        {"date", "Set date format",
         {"ISO (2023-03-15)", "US (03/15/2023)", "European (15/03/2023)", "Long (15 Mar 2023)"}, "region.date_format",
         "ISO"},
        {"time", "Set time format", {"24-hour (14:05)", "12-hour (2:05 PM)"}, "region.time_format", "24-hour (14:05)"},
        {"measurement", "Set measurement units", {"Metric (°C, km, kg)", "Imperial (°F, mi, lb)"}, "region.measurement",
         "Metric (°C, km, kg)"},
        {"number", "Set number format", {"1,234,567.89", "1.234.567,89"}, "region.number_style", "1,234,567.89"},
        {"first-day", "Set first day of week", {"Monday", "Sunday", "Saturday"}, "region.first_day", "Monday"},
    };
    for (const auto& row : rows)
        section.actions.push_back(actions::setting_choice_spec(row.verb, row.label, row.key, row.label, row.options,
                                                               text_or(form, row.key, row.fallback)));
    return section;
}

Resource shortcuts_section(bool vim_navigation)
{
    Resource section = section_resource_of(sections::keyboard_shortcuts);
    section.actions.push_back(actions::preference_toggle_spec("vim-mode", "shortcuts.vim_mode", vim_navigation,
                                                              "Vim-style desktop navigation"));
    for (const auto& shortcut : shortcut_titles)
        section.actions.push_back(shortcut_spec(shortcut));
    return section;
}

Resource default_apps_section(const collab_doc::Document& form,
                              const std::vector<desktop_policy::AppCandidate>& candidates)
{
    Resource section = section_resource_of(sections::default_apps);
    std::set<desktop_policy::ResourceKind> kinds;
    for (const auto& candidate : candidates)
        kinds.insert(candidate.kinds.begin(), candidate.kinds.end());
    for (const auto& kind : kinds) {
        std::vector<std::string> options;
        for (const auto& candidate : candidates)
            if (candidate.handles(kind))
                options.push_back(candidate.name + " — " + candidate.id);
        if (options.empty())
            continue;
        std::sort(options.begin(), options.end());
        options.erase(std::unique(options.begin(), options.end()), options.end());
        section.children.push_back(handler_resource(form, kind, std::move(options)));
    }
    return section;
}

Resource permissions_section()
{
    return section_resource_of(sections::permissions);
}

Resource about_section()
{
    return section_resource_of(sections::about);
}

} // namespace settings::section_actions::personal
