/*
 * Builds the input and the time and date sections as resources whose actions turn an argument into
 * an operation value, and binds pane controls to those same actions. Row tables and small
 * factories make the specs, and the input section gathers them with one child per shown keyboard
 * source. The binding functions build the section anew and look the verb up in it, so they follow
 * the preferences and installed layouts they are given. No state is kept between calls.
 */
#include "section_actions/device/input_time_actions.hpp"

#include <algorithm>
#include <array>
#include <functional>

#include "base/panic.hpp"
#include "catalogue/preference_action.hpp"
#include "section_actions/device/device_common.hpp"

namespace settings::section_actions::device {

namespace {

using actions::InputOperation;
using actions::KeyboardSourceOperation;
using actions::TimeDateOperation;
using vesk_actions::ActionArgs;
using vesk_actions::ActionSpec;
using vesk_actions::Resource;

// `variant` is the key that bool_operation switches on. A new row needs a matching case there, or
// its action panics when it is run, not when the section is built.
struct BoolRow {
    std::string_view verb;
    std::string_view label;
    std::size_t variant;
};

// The keys 3 to 5 are absent here because they belong to the number rows; both tables share one
// numbering.
constexpr std::array<BoolRow, 8> bool_rows{{
    {"touchpad-natural-scroll", "Set touchpad natural scrolling", 0},
    {"mouse-natural-scroll", "Set mouse natural scrolling", 1},
    {"tap-to-click", "Set tap to click", 2},
    {"tap-drag", "Set tap and drag", 6},
    {"disable-while-typing", "Set disable while typing", 7},
    {"middle-emulation", "Set middle-button emulation", 8},
    {"left-handed", "Set left-handed pointer buttons", 9},
    {"touchpad-gestures", "Set touchpad gestures", 10},
}};

struct NumberRow {
    std::string_view verb;
    std::string_view label;
    std::size_t variant;
};

constexpr std::array<NumberRow, 3> number_rows{{
    {"touchpad-speed", "Set touchpad speed", 3},
    {"mouse-speed", "Set mouse speed", 4},
    {"key-repeat", "Set key-repeat rate", 5},
}};

// Joins a row's key to its operation type. The default case is reached just when a table row and
// this switch disagree.
InputOperation bool_operation(std::size_t variant, bool enabled)
{
    switch (variant) {
    case 0: return InputOperation::SetTouchpadNaturalScroll{enabled};
    case 1: return InputOperation::SetMouseNaturalScroll{enabled};
    case 2: return InputOperation::SetTapToClick{enabled};
    case 6: return InputOperation::SetTapDrag{enabled};
    case 7: return InputOperation::SetDisableWhileTyping{enabled};
    case 8: return InputOperation::SetMiddleEmulation{enabled};
    case 9: return InputOperation::SetLeftHanded{enabled};
    case 10: return InputOperation::SetTouchpadGestures{enabled};
    default:
        vesk::panic("internal error: entered unreachable code: input bool resources only contain boolean operations");
    }
}

// Takes the value as given; the clamp to 0 through 1 has already been done by the callback in
// input_number.
InputOperation number_operation(std::size_t variant, double value)
{
    switch (variant) {
    case 3: return InputOperation::SetTouchpadPointerSpeed{value};
    case 4: return InputOperation::SetMousePointerSpeed{value};
    case 5: return InputOperation::SetKeyRepeat{value};
    default:
        vesk::panic("internal error: entered unreachable code: input number resources only contain numeric operations");
    }
}

ActionSpec input_bool(const BoolRow& row)
{
    // The callback copies the key out of the row and holds no reference to it, so the spec does
    // not depend on the row's lifetime.
    return param_spec<InputOperation>(
        row.verb, row.label, actions::switch_description,
        {actions::switch_param("Whether this local preference is enabled")},
        [variant = row.variant](const ActionArgs& a) { return bool_operation(variant, flag_arg(a)); },
        {"device-local", "input"});
}

ActionSpec input_number(const NumberRow& row)
{
    vesk_actions::ActionParam param = actions::level_param();
    param.label = "New local input value";
    return param_spec<InputOperation>(
        row.verb, row.label, "0.0 – 1.0", {std::move(param)},
        [variant = row.variant](const ActionArgs& a) {
            // The value is brought into the range the description promises: -0.2 becomes 0.0 and
            // 1.7 becomes 1.0.
            double value = number_arg(a);
            // Also takes a value that is not a number to 0.
            if (!(value >= 0.0))
                value = 0.0;
            if (value > 1.0)
                value = 1.0;
            return number_operation(variant, value);
        },
        {"device-local", "input"});
}

// Gives a pointer into `installed`, valid while that vector is unchanged, or null when the id is
// not installed. Callers must allow for null, as a configured source need not be installed.
const InstalledLayout* layout_by_id(const std::vector<InstalledLayout>& installed, std::string_view id)
{
    for (const auto& layout : installed)
        if (layout.id == id)
            return &layout;
    return nullptr;
}

// The operation carries the layout's label, not its id. The parameter is named "label", which is
// one of the two names input_choice_binding looks for.
ActionSpec add_source_action(std::vector<std::string> choices)
{
    vesk_actions::ActionParam param;
    param.name = "label";
    param.label = "Installed layout";
    param.value_kind = vesk_actions::ValueKind::Text;
    // Copied before the choices are moved away on the next line. It stands in when a request
    // carries no label, so with sorted choices that is the alphabetically first layout.
    std::string fallback = choices.empty() ? std::string() : choices.front();
    param = std::move(param).with_choices(std::move(choices));
    return param_spec<KeyboardSourceOperation>(
        "add-source", "Add keyboard input source", "Choose an installed keyboard layout", {std::move(param)},
        [fallback = std::move(fallback)](const ActionArgs& a) {
            return KeyboardSourceOperation::Add{a.text("label").value_or(fallback)};
        },
        {"device-local", "input-source"});
}

// `count` is the number of configured sources, not of shown ones, so the last shown item can still
// move down when more sources follow it. The operations hold the index as it was at build time, so
// a resource must come from the current order of sources.
Resource source_resource(const std::string& source, std::size_t index, std::size_t count,
                         const std::vector<InstalledLayout>& installed)
{
    const InstalledLayout* layout = layout_by_id(installed, source);
    // The id is built from the source id and the title from the layout's label, falling back to
    // the id when the layout is not installed.
    Resource item = Resource::new_owned("settings.input-source:" + source, layout != nullptr ? layout->label : source,
                                        "settings.input-source");
    // The three tests leave out moves past either end and the removal of a sole source. With three
    // sources the first offers move-down and remove, the second all three, and the last move-up
    // and remove; a single source offers none.
    if (index > 0)
        add_action(item, keyboard_source_unit_spec("move-up", "Move input source up",
                                                   KeyboardSourceOperation::MoveUp{index}));
    if (index + 1 < count)
        add_action(item, keyboard_source_unit_spec("move-down", "Move input source down",
                                                   KeyboardSourceOperation::MoveDown{index}));
    if (count > 1)
        add_action(item, keyboard_source_unit_spec("remove", "Remove input source",
                                                   KeyboardSourceOperation::Remove{index}));
    return item;
}

Resource input_section_for_binding(const prefs::SettingsPrefs& preferences,
                                   const std::vector<InstalledLayout>& installed_layouts)
{
    // The document supplies just the current values of the two text preferences. The input rows
    // and keyboard sources come from the other two arguments, so an empty one is enough for
    // binding.
    const collab_doc::Document empty;
    return input_section(empty, preferences, installed_layouts);
}

ActionSpec time_bool(std::string_view verb)
{
    // Any verb other than "automatic-time" makes the hour-cycle action, so callers must pass one
    // of the two known verbs.
    const bool automatic = verb == "automatic-time";
    return param_spec<TimeDateOperation>(
        verb, automatic ? "Set automatic time" : "Set 24-hour time", actions::switch_description,
        {actions::switch_param("Whether this local time control is enabled")},
        [automatic](const ActionArgs& a) -> TimeDateOperation {
            if (automatic)
                return TimeDateOperation::SetAutomaticTime{flag_arg(a)};
            return TimeDateOperation::SetHourCycle{flag_arg(a)};
        },
        {"device-local", "time-date"});
}

ActionSpec time_zone_action()
{
    // No choices are attached, so the parameter takes free text, and a request without it sets
    // "UTC".
    vesk_actions::ActionParam param;
    param.name = "choice";
    param.label = "Time zone";
    param.value_kind = vesk_actions::ValueKind::Text;
    return param_spec<TimeDateOperation>(
        "timezone", "Set time zone", "IANA time-zone identifier", {std::move(param)},
        [](const ActionArgs& a) { return TimeDateOperation::SetTimezone{a.text("choice").value_or("UTC")}; },
        {"device-local", "time-date"});
}

} // namespace

// The list wins over the single layout, which is used only when the list is empty. The result
// therefore has at least one element, and the index and count tests built on it can rely on that.
std::vector<std::string> configured_sources(const prefs::InputPrefs& input)
{
    if (input.keyboard_layouts.empty())
        return {input.keyboard_layout};
    return input.keyboard_layouts;
}

// `make` runs each time the action is carried out and receives the chosen text, or the first
// choice when none was sent. The order of the choices therefore matters: a compose-key request
// without text gives "Disabled".
ActionSpec input_choice_spec(std::string_view verb, std::string_view label, std::vector<std::string> choices,
                             std::function<InputOperation(std::string)> make)
{
    vesk_actions::ActionParam param = actions::choice_param({});
    param.label = "Device-local input value";
    std::string fallback = choices.empty() ? std::string() : choices.front();
    param = std::move(param).with_choices(std::move(choices));
    return param_spec<InputOperation>(
        verb, label, "Choose an input preference", {std::move(param)},
        [make = std::move(make), fallback = std::move(fallback)](const ActionArgs& a) {
            return make(a.text("choice").value_or(fallback));
        },
        {"device-local", "input"});
}

// Shared by the move and remove actions. The operation is complete when the spec is made, so these
// actions take no argument.
std::optional<ActionSpec> keyboard_source_unit_spec(std::string_view verb, std::string_view label,
                                                    const KeyboardSourceOperation& operation)
{
    return unit_spec(verb, label, operation, {"device-local", "input-source"});
}

Resource input_section(const collab_doc::Document& form, const prefs::SettingsPrefs& preferences,
                       const std::vector<InstalledLayout>& installed_layouts)
{
    Resource section = section_resource_of(sections::mouse_keyboard);
    // The sections are searched by verb, so a row added to either table can be bound without
    // further code here.
    for (const auto& row : bool_rows)
        section.actions.push_back(input_bool(row));
    for (const auto& row : number_rows)
        section.actions.push_back(input_number(row));
    section.actions.push_back(input_choice_spec("acceleration-profile", "Set pointer acceleration profile",
                                                {"Adaptive", "Flat"}, [](std::string text) -> InputOperation {
                                                    return InputOperation::SetAccelerationProfile{std::move(text)};
                                                }));
    section.actions.push_back(input_choice_spec(
        "compose-key", "Set compose key", {"Disabled", "Right Alt", "Menu", "Caps Lock", "Right Super", "Left Super"},
        [](std::string text) -> InputOperation { return InputOperation::SetComposeKey{std::move(text)}; }));
    // Unlike the input rows, these two read their current value from the form, and a preference
    // with no value there counts as on.
    section.actions.push_back(actions::preference_toggle_spec(
        "spell-checking", "text.check_spelling",
        actions::current_bool_value(form, "text.check_spelling").value_or(true), "spell checking while typing"));
    section.actions.push_back(actions::preference_toggle_spec(
        "auto-correct", "text.auto_correct", actions::current_bool_value(form, "text.auto_correct").value_or(true),
        "automatic spelling correction"));

    // The same list serves the active choices, the addable layouts and the child items, so the
    // three agree on what is configured.
    const std::vector<std::string> sources = configured_sources(preferences.input);
    std::vector<std::string> active;
    // Sources whose layout is not installed are passed over, as there is no label to offer. They
    // still get a child item below, so they can be moved or removed.
    for (const auto& source : sources)
        if (const InstalledLayout* layout = layout_by_id(installed_layouts, source))
            active.push_back(layout->label);
    // With no installed source the action is left out rather than offered with an empty list, and
    // input_choice_binding then finds no "active-source".
    if (!active.empty())
        section.actions.push_back(input_choice_spec(
            "active-source", "Set active keyboard input source", std::move(active),
            [](std::string text) -> InputOperation { return InputOperation::SetActiveSource{std::move(text)}; }));
    std::vector<std::string> addable;
    // Compared by id but offered by label: with "us" configured and "us" and "de" installed, only
    // the label of "de" is addable.
    for (const auto& layout : installed_layouts)
        if (std::find(sources.begin(), sources.end(), layout.id) == sources.end())
            addable.push_back(layout.label);
    std::sort(addable.begin(), addable.end());
    // Adding is offered up to three configured sources, so it can bring the list to four and then
    // disappears until one is removed.
    if (!addable.empty() && sources.size() <= 3)
        section.actions.push_back(add_source_action(std::move(addable)));

    // Limits the child items alone. The full count is still passed on, so the move and remove
    // tests see the real length of the list.
    const std::size_t shown = std::min(sources.size(), max_input_source_items);
    for (std::size_t i = 0; i < shown; ++i)
        section.children.push_back(source_resource(sources[i], i, sources.size(), installed_layouts));
    return section;
}

Resource time_date_section()
{
    Resource section = section_resource_of(sections::time_date);
    section.actions.push_back(time_bool("automatic-time"));
    section.actions.push_back(time_bool("24-hour"));
    section.actions.push_back(time_zone_action());
    return section;
}

// Despite its name, `label` is compared as a source id, since that is what the child's id is made
// from. The children are taken by value so that the match can be moved out; with duplicates the
// first one is returned.
std::optional<Resource> find_input_source_resource(std::vector<Resource> children, std::string_view label)
{
    const std::string id = "settings.input-source:" + std::string(label);
    for (auto& child : children)
        if (child.id == id)
            return std::move(child);
    return std::nullopt;
}

std::optional<vesk_actions::ActionBinding> input_toggle_binding(std::string_view verb,
                                                                const prefs::SettingsPrefs& preferences,
                                                                const std::vector<InstalledLayout>& installed_layouts)
{
    return bind_action(input_section_for_binding(preferences, installed_layouts), verb, bool_value_argument());
}

std::optional<vesk_actions::ActionBinding> input_value_binding(std::string_view verb,
                                                               const prefs::SettingsPrefs& preferences,
                                                               const std::vector<InstalledLayout>& installed_layouts)
{
    return bind_action(input_section_for_binding(preferences, installed_layouts), verb, number_value_argument());
}

std::optional<vesk_actions::ActionBinding> input_choice_binding(std::string_view verb,
                                                                const prefs::SettingsPrefs& preferences,
                                                                const std::vector<InstalledLayout>& installed_layouts)
{
    const Resource section = input_section_for_binding(preferences, installed_layouts);
    // The pointer leads into `section`, which is therefore kept in a local for as long as the
    // parameters are read.
    const ActionSpec* spec = section.find_action(verb);
    if (spec == nullptr)
        return std::nullopt;
    // The text has to be sent under the parameter name that the action's callback reads. That is
    // "label" for "add-source" and "choice" for the specs made by input_choice_spec; "value"
    // remains when neither is present.
    std::string name = "value";
    for (std::string_view wanted : {"choice", "label"}) {
        const bool has = std::any_of(spec->params.begin(), spec->params.end(),
                                     [&](const vesk_actions::ActionParam& p) { return p.name == wanted; });
        if (has) {
            name = wanted;
            break;
        }
    }
    return bind_action(section, verb, keyed_text_argument(std::move(name)));
}

std::optional<vesk_actions::ActionBinding> input_source_binding(std::string_view source_id, std::string_view verb,
                                                                const prefs::SettingsPrefs& preferences,
                                                                const std::vector<InstalledLayout>& installed_layouts)
{
    auto child =
        find_input_source_resource(input_section_for_binding(preferences, installed_layouts).children, source_id);
    // Reached for a source that is not configured, and also for one beyond the limit on shown
    // items.
    if (!child)
        return std::nullopt;
    return bind_unit_action(*child, verb);
}

std::optional<vesk_actions::ActionBinding> time_date_toggle_binding(std::string_view verb)
{
    // The section also holds "timezone", which takes text, so it is turned away here before a
    // boolean argument is attached to it.
    if (verb != "automatic-time" && verb != "24-hour")
        return std::nullopt;
    return bind_action(time_date_section(), verb, bool_value_argument());
}

std::optional<vesk_actions::ActionBinding> time_zone_binding()
{
    // Binds the text as "choice", the name under which the time-zone callback looks for it.
    return bind_action(time_date_section(), "timezone", choice_argument());
}

} // namespace settings::section_actions::device
