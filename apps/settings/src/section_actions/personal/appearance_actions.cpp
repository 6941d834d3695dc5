/*
 * Builds the settings catalogue's appearance, accessibility and notification sections as resources
 * filled with actions. Each builder walks small tables of verbs, preference keys and current
 * values and turns each row into an action through the shared spec helpers. Where a form document
 * is passed in, a toggle's current value comes from the form first and from the stored preferences
 * second; choices take their current label from the stored preferences. Notification apps become
 * child resources with toggles and a mute choice of their own. The two binding functions at the
 * end rebuild the accessibility section and pick one action out of it by verb.
 */
#include "section_actions/personal/appearance_actions.hpp"

#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <type_traits>
#include <utility>

#include "catalogue/bindings.hpp"
#include "catalogue/preference_action.hpp"
#include "collab_doc/document.hpp"
#include "areas/accessibility/accessibility_options.hpp"
#include "areas/appearance/appearance_options.hpp"
#include "areas/notifications/notification_options.hpp"
#include "prefs/prefs.hpp"
#include "section_actions/personal/personal_common.hpp"

namespace settings::section_actions::personal {

namespace {

using actions::SettingsAction;
// What the pane shows for a stored value is the area's, so the catalogue
// names each value as the page does.
using areas::accessibility::color_filter_label;
using areas::accessibility::magnifier_label;
using areas::accessibility::reader_rate_label;
using areas::accessibility::switch_keys_label;
using areas::accessibility::switch_scan_label;
using areas::accessibility::voice_label;
namespace ax = areas::accessibility;
using vesk_actions::ActionArgs;
using vesk_actions::ActionSpec;
using vesk_actions::Resource;

bool bool_or(const collab_doc::Document& form, std::string_view key, bool fallback)
{
    // A false held by the form is still a value, so it wins over a true fallback; the fallback
    // counts only when the lookup yields nothing.
    return actions::current_bool_value(form, key).value_or(fallback);
}

// A choice whose description is its option list, joined with ", ", and
// the label of the value stored now, which a request without a choice asks
// for.
struct ChoiceRow {
    std::string_view verb;
    std::string_view label;
    // Owned by the row, unlike the views around it, so a freshly built label list can be passed
    // straight in.
    std::vector<std::string> options;
    std::string_view key;
    // Only a view: the text behind it must live until choice_spec has copied it into the action.
    std::string_view in_force;
};

// The options "Small" and "Default" give "Small, Default"; an empty list gives an empty string.
std::string joined(const std::vector<std::string>& options)
{
    std::string out;
    for (const auto& option : options) {
        // Testing the output rather than an index keeps the separator off the front.
        if (!out.empty())
            out += ", ";
        out += option;
    }
    return out;
}

ActionSpec choice_spec(const ChoiceRow& row, std::string_view description = {})
{
    // An empty description means "use the option list", so a caller cannot ask for a blank one.
    const std::string text = description.empty() ? joined(row.options) : std::string(description);
    // The label in force is copied into a string here, so the action does not depend on the row's
    // view of it.
    return actions::setting_choice_spec(row.verb, row.label, row.key, text, row.options, std::string(row.in_force));
}

// An area's options by their labels, in the order the pane lists them.
template <typename Option, std::size_t N>
std::vector<std::string> labels_of(const std::array<Option, N>& options)
{
    std::vector<std::string> labels;
    for (const auto& option : options) {
        // Some areas list plain text and others list records with a label. The test has to be made
        // at compile time, because a plain text option has no label member and the other branch
        // would not compile for it.
        if constexpr (std::is_convertible_v<Option, std::string_view>)
            labels.emplace_back(option);
        else
            labels.emplace_back(option.label);
    }
    return labels;
}

// Label lists used in more than one place are built once during static initialisation. This one
// serves both the appearance and the accessibility section, which offer the same sizes under
// different keys.
const std::vector<std::string> text_sizes = labels_of(areas::appearance::text_size_options);
const std::vector<std::string> focus_times = labels_of(areas::notifications::focus_time_options);
// Used twice for each app, as the mute action's description and as the allowed values of its
// parameter, so the two cannot drift apart.
const std::vector<std::string> mute_choices = labels_of(areas::notifications::mute_options);

Resource notification_app_resource(const collab_doc::Document& form, const prefs::NotificationPrefs& stored,
                                   const NotificationApp& app)
{
    Resource resource =
        Resource::new_owned("settings.notification-app:" + app.id, app.name, "settings.notification-app");
    // The app's id is part of every key: an app with the id "mail" keeps its banner choice under
    // "notifications.app.mail.banners".
    const std::string prefix = "notifications.app." + app.id + ".";
    struct Toggle {
        std::string_view verb;
        std::string_view noun;
        // The last part of the key, kept apart from the verb because the two can differ: the verb
        // "priority-contacts" writes the field "priority_contacts".
        std::string_view field;
        bool fallback;
    };
    // The app's own choice where it has one, else the global one it follows,
    // so the toggle turns the value in force over.
    auto found = stored.per_app.find(app.id);
    // An app without an entry gets a default rule, so the table below needs no separate case for
    // it.
    const settings_store::notification_policy::AppNotificationRule rule =
        found == stored.per_app.end() ? settings_store::notification_policy::AppNotificationRule{} : found->second;
    // The first four rows fall back to a global preference when the rule leaves them unset. The
    // two priority rows have no global counterpart and use the rule's own flag.
    const Toggle toggles[] = {
        {"banners", "notification banners", "banners", rule.banners.value_or(stored.show_banners)},
        {"previews", "message previews", "previews", rule.previews.value_or(stored.show_previews)},
        {"sounds", "notification sounds", "sounds", rule.sounds.value_or(stored.play_sounds)},
        {"badges", "notification badges", "badges", rule.badges.value_or(stored.show_badges)},
        {"priority", "priority during focus", "priority", rule.priority},
        {"priority-contacts", "priority contacts during focus", "priority_contacts", rule.priority_contacts},
    };
    for (const auto& toggle : toggles) {
        const std::string key = prefix + std::string(toggle.field);
        // A value in the form for this app's key still overrides the fallback worked out in the
        // table.
        resource.actions.push_back(
            actions::preference_toggle_spec(toggle.verb, key, bool_or(form, key, toggle.fallback), toggle.noun));
    }
    const std::string mute_key = prefix + "mute";
    // Worked out from the clock when the resource is built, so the label describes that moment and
    // is not refreshed later. Build the resource afresh to get a current one.
    const std::string muted(areas::notifications::mute_label(rule.muted_until, areas::notifications::unix_now()));
    // The choice is optional. The key and the current label are captured by value because the
    // encoder can run after this function has returned and its locals are gone.
    resource.actions.push_back(
        ActionSpec::new_setting("mute", "Mute notifications temporarily",
                                joined(mute_choices),
                                {text_param("choice", "New setting value", mute_choices).optional()},
                                0,
                                [key = mute_key, current = muted](const ActionArgs& args) {
                                    // A request without a choice writes the label that was in
                                    // force when the resource was built.
                                    return actions::encode_setting_action(
                                        SettingsAction::set_text(key, args.text("choice").value_or(current)));
                                })
            .with_contract(actions::preference_contract()));
    return resource;
}

} // namespace

// Not the pane's nearest option: a scale that is not a number names
// "Default" here.
std::string_view text_size_label(double text_scale)
{
    constexpr std::pair<std::string_view, double> options[] = {
        {"Small", 0.85}, {"Default", 1.0}, {"Large", 1.15}, {"Larger", 1.3}};
    // This start value survives when no distance is below infinity. That holds for a NaN scale,
    // where every comparison is false, and for an infinite one, whose distance is infinite too.
    std::string_view best = "Default";
    double best_distance = std::numeric_limits<double>::infinity();
    for (const auto& [label, scale] : options) {
        const double distance = std::fabs(text_scale - scale);
        // A scale of 1.1 is 0.1 from "Default" and 0.05 from "Large", so it is named "Large". The
        // strict comparison keeps the earlier option when two distances are equal.
        if (distance < best_distance) {
            best = label;
            best_distance = distance;
        }
    }
    return best;
}

// The call must stay qualified: an unqualified name would find this function itself and recurse
// without end.
std::string_view cursor_size_label(std::uint32_t pixels) { return areas::accessibility::cursor_size_label(pixels); }

Resource appearance_section(const collab_doc::Document& form, const prefs::SettingsPrefs& preferences)
{
    const prefs::AppearancePrefs& stored = preferences.appearance;
    Resource section = section_resource_of(sections::appearance);
    section.actions.push_back(choice_spec(
        {"theme", "Set theme", labels_of(areas::appearance::theme_names), "appearance.theme", stored.theme},
        // Names six of the twelve themes.
        "Dark, Light, Dracula, Nord, Gruvbox, Solarized"));
    section.actions.push_back(actions::preference_toggle_spec(
        "high_contrast", "appearance.high_contrast", bool_or(form, "appearance.high_contrast", stored.high_contrast),
        "high contrast"));
    section.actions.push_back(actions::preference_toggle_spec(
        "reduce_motion", "appearance.reduce_motion", bool_or(form, "appearance.reduce_motion", stored.reduce_motion),
        "reduced motion"));
    // The stored scale is a number, so it is named by its nearest option before it can serve as
    // the choice in force.
    section.actions.push_back(
        choice_spec({"text_size", "Set text size", text_sizes, "appearance.text_size", text_size_label(stored.text_scale)}));
    section.actions.push_back(choice_spec({"ui_scale", "Set UI scale", labels_of(areas::appearance::ui_scale_options),
                                           "appearance.ui_scale", areas::appearance::ui_scale_label(stored.ui_scale)}));
    return section;
}

// Takes no form: the toggles are given no current value, and the choices read theirs from the
// stored preferences.
Resource accessibility_section(const prefs::SettingsPrefs& preferences, AccessibilityTools tools)
{
    const prefs::AccessibilityPrefs& stored = preferences.accessibility;
    Resource section = section_resource_of(sections::accessibility);
    struct Toggle {
        std::string_view verb;
        std::string_view label;
        // Written out for each row, since it cannot be derived from the verb: "pointer-crosshair"
        // sets "a11y.cursor_crosshair".
        std::string_view key;
    };
    constexpr Toggle toggles[] = {
        {"high-contrast", "Set high contrast", "a11y.high_contrast"},
        {"reduce-motion", "Set reduced motion", "a11y.reduce_motion"},
        {"large-cursor", "Set large cursor", "a11y.large_cursor"},
        {"sticky-keys", "Set sticky keys", "a11y.sticky_keys"},
        {"slow-keys", "Set slow keys", "a11y.slow_keys"},
        {"visual-alerts", "Set visual alerts", "a11y.visual_alerts"},
        {"pointer-crosshair", "Set pointer crosshair", "a11y.cursor_crosshair"},
        {"thick-text-caret", "Set thicker text cursor", "a11y.thick_text_caret"},
        {"switch-control", "Set switch control", "a11y.switch_control"},
    };
    for (const auto& toggle : toggles)
        section.actions.push_back(actions::setting_toggle_spec(toggle.verb, toggle.label, toggle.key));
    // Actions that need a tool are left out of the section when the tool is absent, so which verbs
    // exist depends on the tools passed in.
    if (tools.on_screen_keyboard)
        section.actions.push_back(
            actions::setting_toggle_spec("on-screen-keyboard", "Set on-screen keyboard", "a11y.on_screen_keyboard"));
    if (tools.speech_engine)
        section.actions.push_back(actions::setting_toggle_spec("screen-reader", "Set screen reader", "a11y.screen_reader"));

    // The options are the pane's own labels, so every offered choice is one
    // the pane can store and every value it can store is offered.
    const ChoiceRow choices[] = {
        {"text-size", "Set text size", text_sizes, "a11y.text_size", text_size_label(preferences.appearance.text_scale)},
        {"cursor-size", "Set cursor size", labels_of(ax::cursor_size_options), "a11y.cursor_size",
         // Large cursor enlarges a default-sized pointer to the first larger step.
         cursor_size_label(stored.large_cursor && cursor_size_label(stored.cursor_size) == "Default"
                               ? 36
                               : stored.cursor_size)},
        {"colour-filter", "Set colour filter", labels_of(ax::color_filter_options), "a11y.color_filter",
         color_filter_label(stored.color_filter)},
        {"magnifier", "Set magnifier lens", labels_of(ax::magnifier_options), "a11y.magnifier",
         magnifier_label(stored.magnifier_zoom)},
        {"switch-keys", "Set switch keys", labels_of(ax::switch_keys_options), "a11y.switch_keys",
         switch_keys_label(stored.switch_key_pair)},
        {"switch-scan", "Set automatic switch scan", labels_of(ax::switch_scan_options), "a11y.switch_scan",
         switch_scan_label(stored.switch_scan_ms)},
    };
    // No description is given, so each action describes itself by its joined option list.
    for (const auto& row : choices)
        section.actions.push_back(choice_spec(row));
    // Rate and voice follow the same condition as the screen-reader toggle above, so the three
    // appear or disappear together.
    if (tools.speech_engine) {
        const ChoiceRow speech[] = {
            {"speech-rate", "Set screen-reader speech rate", labels_of(ax::reader_rate_options), "a11y.reader_rate",
             reader_rate_label(stored.screen_reader_rate)},
            {"speech-voice", "Set screen-reader voice", labels_of(ax::voice_options), "a11y.reader_voice",
             voice_label(stored.screen_reader_voice)},
        };
        for (const auto& row : speech)
            section.actions.push_back(choice_spec(row));
    }
    return section;
}

Resource notifications_section(const collab_doc::Document& form, const prefs::SettingsPrefs& preferences,
                               const std::vector<NotificationApp>& apps)
{
    const prefs::NotificationPrefs& stored = preferences.notifications;
    Resource section = section_resource_of(sections::notifications);
    struct Toggle {
        std::string_view verb;
        std::string_view noun;
        std::string_view key;
        // The stored preference, used when the form has no value for the key.
        bool fallback;
    };
    const Toggle toggles[] = {
        {"dnd", "Do Not Disturb", "notifications.do_not_disturb", stored.do_not_disturb},
        {"banners", "notification banners", "notifications.show_banners", stored.show_banners},
        {"previews", "message previews", "notifications.show_previews", stored.show_previews},
        {"sounds", "notification sounds", "notifications.play_sounds", stored.play_sounds},
        {"lock_screen", "lock-screen notifications", "notifications.show_on_lock_screen", stored.show_on_lock_screen},
        {"badges", "notification badges", "notifications.show_badges", stored.show_badges},
        {"focus-enabled", "scheduled quiet hours", "notifications.focus.enabled", stored.focus.enabled},
    };
    for (const auto& toggle : toggles)
        section.actions.push_back(actions::preference_toggle_spec(toggle.verb, toggle.key,
                                                                  bool_or(form, toggle.key, toggle.fallback), toggle.noun));
    namespace nt = areas::notifications;
    // These three texts are named locals because the rows below hold only views of them; they have
    // to outlive the loop that turns the rows into actions.
    const std::string start = nt::focus_time_text(stored.focus.start_minute);
    const std::string end = nt::focus_time_text(stored.focus.end_minute);
    const std::string days = nt::focus_days_text(stored.focus.weekdays);
    const ChoiceRow focus[] = {
        {"focus-start", "Set focus start time", focus_times, "notifications.focus.start", start},
        {"focus-end", "Set focus end time", focus_times, "notifications.focus.end", end},
        {"focus-days", "Set focus days", labels_of(nt::focus_day_options), "notifications.focus.days", days},
    };
    // The fixed sentence replaces only the description; the full option list still goes into each
    // action as its choices.
    for (const auto& row : focus)
        section.actions.push_back(choice_spec(row, "Choose a focus schedule value"));
    // One child for each app, in the order given. An empty list leaves the section with its own
    // actions only, and repeated apps are not merged.
    for (const auto& app : apps)
        section.children.push_back(notification_app_resource(form, stored, app));
    return section;
}

std::optional<vesk_actions::ActionBinding> accessibility_toggle_binding(std::string_view verb, AccessibilityTools tools)
{
    // Default preferences are enough here, because the section's verbs depend on the tools alone.
    // Pass the same tools as for the section on show, or a verb that depends on a tool may be
    // missing.
    const Resource section = accessibility_section(prefs::SettingsPrefs{}, tools);
    return bind_action(section, verb, actions::bool_value_argument());
}

std::optional<vesk_actions::ActionBinding> accessibility_choice_binding(std::string_view verb, AccessibilityTools tools)
{
    // The label in force inside this action comes from default preferences, not from the user's
    // stored ones, so it must not be read as the current setting.
    const Resource section = accessibility_section(prefs::SettingsPrefs{}, tools);
    return bind_action(section, verb, actions::choice_argument());
}

} // namespace settings::section_actions::personal
