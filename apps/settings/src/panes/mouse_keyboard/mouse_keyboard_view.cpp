/*
 * Lays out the Mouse & Keyboard page as cards, from the preferences, layouts and cells it is
 * handed. A catalogue section is built once per view, and the controls take their action bindings
 * from it, so an action the catalogue does not offer becomes plain text, a note or a disabled
 * button where the page allows for that. Controls start from new cells set to the committed
 * preferences, except the two spelling switches, which use the pane's own. Nothing is stored here:
 * a change leaves through its binding. The public helpers at the end turn stored values into
 * slider positions, hints and labels.
 */
#include "panes/mouse_keyboard/mouse_keyboard_view.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "base/panic.hpp"
#include "catalogue/bindings.hpp"
#include "collab_doc/document.hpp"
#include "panes/shared/preference_saves.hpp"
#include "panes/shared/setting_rows.hpp"
#include "section_actions/device/input_time_actions.hpp"
#include "settings_store/hardware/input.hpp"
#include "vesk_ui/widgets/button.hpp"
#include "vesk_ui/widgets/row_column.hpp"
#include "vesk_ui/widgets/searchable_dropdown.hpp"
#include "widgets/builders.hpp"

namespace settings::panes::mouse_keyboard {

using areas::mouse_keyboard::LayoutEntry;

namespace {

namespace device = section_actions::device;

// A source's arrows and Remove stand as one small group: tighter than
// buttons apart.
constexpr float source_button_gap = 4.0f;
using vesk_actions::ActionBinding;
using vesk_actions::Resource;
using vesk_ui::WidgetBox;

// Pairs the value kept in the preferences with the text shown for it.
struct ComposeChoice {
    std::string_view stored;
    std::string_view label;
};
// "Disabled" has no entry, as it stands for no stored key; the keyboard card puts it in front of
// these labels.
constexpr std::array<ComposeChoice, 5> compose_choices = {{
    {"ralt", "Right Alt"},
    {"menu", "Menu"},
    {"caps", "Caps Lock"},
    {"rwin", "Right Super"},
    {"lwin", "Left Super"},
}};

// Being `[[noreturn]]`, it lets `required` dereference the binding after its check.
[[noreturn]] void unpublished(std::string_view what)
{
    vesk::panic("internal error: entered unreachable code: " + std::string(what) + " must be published");
}

// The section's actions as the catalogue offers them, built once per view
// from the preferences the pane shows.
class Bindings {
public:
    // Copies the layouts into the catalogue's own type and passes an empty form document, so the
    // section is built from the preferences handed in and not from any unsaved form value.
    Bindings(const prefs::SettingsPrefs& preferences, const std::vector<LayoutEntry>& layouts)
    {
        std::vector<device::InstalledLayout> installed;
        installed.reserve(layouts.size());
        for (const auto& entry : layouts)
            installed.push_back({entry.id, entry.label});
        const collab_doc::Document empty;
        section_ = device::input_section(empty, preferences, installed);
    }

    // These three are for verbs the section must offer whatever the preferences say: a missing one
    // ends in a panic. Verbs that come and go with the configured sources belong to
    // `optional_choice` and `source`.
    ActionBinding toggle(std::string_view verb) const { return required(verb, actions::bool_value_argument()); }
    ActionBinding value(std::string_view verb) const { return required(verb, actions::number_value_argument()); }
    ActionBinding choice(std::string_view verb) const { return required(verb, choice_argument(verb)); }
    // Gives nothing both when the section lacks the verb and when no binding can be made for it,
    // so the caller has a single case to handle.
    std::optional<ActionBinding> optional_choice(std::string_view verb) const
    {
        if (section_.find_action(verb) == nullptr)
            return std::nullopt;
        auto binding = ActionBinding::for_spec(section_, verb, choice_argument(verb));
        if (!binding)
            return std::nullopt;
        return std::move(*binding);
    }
    // A configured source's row button; none where the catalogue offers no
    // such action (the first source cannot move up).
    std::optional<ActionBinding> source(std::string_view id, std::string_view verb) const
    {
        // Each configured source is a child resource with its layout id after this prefix: for
        // "us" the search is for "settings.input-source:us". The text has to match the ids the
        // catalogue gives its children.
        const std::string resource_id = "settings.input-source:" + std::string(id);
        for (const auto& child : section_.children)
            if (child.id == resource_id && child.find_action(verb) != nullptr)
                if (auto binding = ActionBinding::unit_for(child, verb))
                    return std::move(*binding);
        return std::nullopt;
    }

private:
    // The one place where a missing action is fatal; the producer says how the control's value
    // becomes the action's argument.
    ActionBinding required(std::string_view verb, vesk_actions::ArgumentProducer producer) const
    {
        auto binding = ActionBinding::for_spec(section_, verb, std::move(producer));
        if (!binding)
            unpublished("Mouse & Keyboard action");
        return std::move(*binding);
    }
    // "choice" when the action has such a parameter, else "label".
    vesk_actions::ArgumentProducer choice_argument(std::string_view verb) const
    {
        const auto* spec = section_.find_action(verb);
        std::string name = "value";
        // The outer loop goes over the wanted names, so "choice" wins even where the action
        // declares "label" before it. With neither, or with no such action, the name stays
        // "value".
        if (spec != nullptr)
            for (std::string_view wanted : {"choice", "label"})
                if (std::any_of(spec->params.begin(), spec->params.end(),
                                [&](const vesk_actions::ActionParam& p) { return p.name == wanted; })) {
                    name = wanted;
                    break;
                }
        return actions::keyed_text_argument(std::move(name));
    }

    // Set in the constructor and only read afterwards, so one object serves all the cards of a
    // view.
    Resource section_;
};

WidgetBox note(std::string_view text) { return widgets::card_content(widgets::caption(text)); }

// The controls show the committed preferences: a change goes to the action,
// and the pane is built afresh from what it stored.
constexpr double slider_step = 0.05;

// Keeps a stored value outside the slider's range from reaching the cell: 1.3 is shown as 1.0 and
// -0.2 as 0.0.
vesk_ui::LocalState<double> position(double value) { return vesk_ui::LocalState<double>(std::clamp(value, 0.0, 1.0)); }

// `option` chosen among `options`; none when it is not one of them.
vesk_ui::LocalState<std::uint8_t> chosen(const std::vector<std::string>& options, std::string_view option)
{
    // A missing option gives the list's length, an index no option has: with three options that is
    // 3. The cap is there because the cell holds one byte; without it index 256 would wrap to 0
    // and mark the first option as chosen.
    const auto found = static_cast<std::size_t>(std::find(options.begin(), options.end(), option) - options.begin());
    return vesk_ui::LocalState<std::uint8_t>(static_cast<std::uint8_t>(std::min<std::size_t>(found, 255)));
}

WidgetBox keyboard_card(const MouseKeyboardView& view, const Bindings& bindings)
{
    const auto& input = view.preferences.input;
    std::vector<WidgetBox> rows;

    // The dropdown works on labels, so the active layout's id is translated by the same function
    // as the sources' ids; otherwise the two would not match.
    const std::string active_label = label_of(view.layouts, input.keyboard_layout);
    std::vector<std::string> source_labels;
    for (const auto& id : input.keyboard_layouts)
        source_labels.push_back(label_of(view.layouts, id));
    if (auto binding = bindings.optional_choice("active-source")) {
        // The cell is worked out in a statement of its own because the labels are moved into the
        // row below, and the order in which a call's arguments are evaluated is not fixed.
        auto cell = chosen(source_labels, active_label);
        rows.push_back(
            dropdown_row({.key = "input.layout", .label = "Active input source", .binding = std::move(*binding)},
                         std::move(source_labels), std::move(cell), active_label));
    } else {
        // No configured source is installed: nothing to switch to.
        rows.push_back(widgets::value_list_row("Active input source", active_label));
    }

    // Position and hint both come from the explicit delay and rate when the two are set, so the
    // slider and its text agree.
    rows.push_back(slider_row({.key = "input.key_repeat",
                               .label = "Key repeat speed",
                               .hint = key_repeat_hint(input),
                               .binding = bindings.value("key-repeat")},
                              position(key_repeat_slider_value(input)), slider_step, &percent_text));
    rows.push_back(note("Changes apply to this user session through the compositor. With multiple sources, "
                        "Alt+Shift switches temporarily; Super+Space remains global search."));

    // "Disabled" takes index 0 and the table follows. A stored "caps" becomes "Caps Lock", which
    // is found at index 3. `compose_key_label` returns only texts that are in this list, so the
    // search finds one.
    std::vector<std::string> compose{"Disabled"};
    for (const auto& choice : compose_choices)
        compose.emplace_back(choice.label);
    const std::string compose_label = compose_key_label(input.compose_key);
    auto compose_cell = chosen(compose, compose_label);
    rows.push_back(
        dropdown_row({.key = "input.compose_key", .label = "Compose key", .binding = bindings.choice("compose-key")},
                     std::move(compose), std::move(compose_cell), compose_label));
    return widgets::list_card("Keyboard", std::move(rows));
}

WidgetBox spell_checker_card(const MouseKeyboardView& view, const Bindings& bindings)
{
    std::vector<WidgetBox> rows;
    // These cells belong to the pane, which publishes into them when a write fails or a value
    // changes elsewhere. The row's key is the one under which the pane looks for the flag in its
    // form document.
    rows.push_back(toggle_row({.key = "text.check_spelling",
                               .label = "Check spelling while typing",
                               .hint = "Underline possible misspellings in natural-language fields",
                               .binding = bindings.toggle("spell-checking")},
                              view.check_spelling));
    rows.push_back(toggle_row({.key = "text.auto_correct",
                               .label = "Auto-correct obvious misspellings",
                               .hint = "Apply only high-confidence corrections after Space, punctuation, or Enter",
                               .binding = bindings.toggle("auto-correct")},
                              view.auto_correct));
    rows.push_back(note("Press Backspace immediately to restore the original word. Passwords are always excluded; "
                        "other structured fields require an app to opt in."));
    return widgets::list_card("Spell checker", std::move(rows));
}

// The accessible name is separate because an arrow as the label does not say what the button
// moves.
WidgetBox source_button(std::string id, std::string label, std::string accessible,
                        std::optional<ActionBinding> binding)
{
    auto button = vesk_ui::Button(std::move(id), std::move(label))
                      .with_accessible_name(std::move(accessible))
                      .with_style(vesk_ui::ButtonStyle::Flat);
    // An unbound button does nothing, so it is shown as unusable.
    if (binding)
        button = std::move(button).on_action(std::move(*binding));
    else
        button = std::move(button).with_enabled(false);
    return vesk_ui::boxed(std::move(button));
}

WidgetBox sources_card(const MouseKeyboardView& view, const Bindings& bindings)
{
    const auto& input = view.preferences.input;
    const auto& sources = input.keyboard_layouts;
    std::vector<WidgetBox> rows;
    for (std::size_t i = 0; i < sources.size(); ++i) {
        const std::string& id = sources[i];
        const std::string label = label_of(view.layouts, id);
        // Widget ids follow the position, not the layout: after a move, "input.source.0" is still
        // the top row, now for another source.
        const std::string prefix = "input.source." + std::to_string(i);
        vesk_ui::Row buttons;
        buttons.gap = source_button_gap;
        // The position is tested before the catalogue is asked. With two sources, the first row
        // has Up disabled and Down and Remove open to use; with a single source all three are
        // disabled, so the last one cannot be removed from here.
        buttons.push(source_button(prefix + ".up", "\u2191", "Move input source up",
                                   i > 0 ? bindings.source(id, "move-up") : std::nullopt));
        buttons.push(source_button(prefix + ".down", "\u2193", "Move input source down",
                                   i + 1 < sources.size() ? bindings.source(id, "move-down") : std::nullopt));
        buttons.push(source_button(prefix + ".remove", "Remove", "Remove " + label,
                                   sources.size() >= 2 ? bindings.source(id, "remove") : std::nullopt));
        // Marks the row whose id is the active layout; the other rows get an empty hint.
        rows.push_back(
            control_row(label, id == input.keyboard_layout ? "Active" : "", vesk_ui::boxed(std::move(buttons))));
    }

    // Stays empty at the limit as well as when every installed layout is configured already.
    // Sources are compared by id, while the picker is given labels.
    std::vector<std::string> addable;
    if (sources.size() < settings_store::hardware::max_input_sources)
        for (const auto& entry : view.layouts)
            if (std::find(sources.begin(), sources.end(), entry.id) == sources.end())
                addable.push_back(entry.label);
    // The picker needs both something to add and an action to add it with. If either is missing,
    // `add` is empty and the note about the limit takes its place.
    auto add = addable.empty() ? std::nullopt : bindings.optional_choice("add-source");
    if (add) {
        // Hundreds of layouts: the picker is searched by typing. Nothing is
        // chosen yet, so picking the first option is a change too.
        auto picker = vesk_ui::SearchableDropdown(std::move(addable), "input.source.add_picker",
                                                  "Add a language or layout")
                          .from_state(vesk_ui::LocalState<std::string>(std::string()))
                          .with_id("input.source.add_picker")
                          .with_placeholder("Choose a source")
                          .on_action(std::move(*add));
        rows.push_back(control_row("Add a language or layout", {}, vesk_ui::boxed(std::move(picker)), RowLook::Card,
                                   ControlWidth::Column));
    } else {
        rows.push_back(note("Up to four input sources can be active at once, matching the interoperable XKB group "
                            "limit."));
    }
    return widgets::list_card("Input sources", std::move(rows));
}

WidgetBox pointer_card(const MouseKeyboardView& view, const Bindings& bindings)
{
    const auto& input = view.preferences.input;
    std::vector<WidgetBox> rows;
    // A speed of the device's own wins over the shared one. With no touchpad speed set and a
    // shared speed of 0.6, the slider stands at 0.6, and it moves on its own once a touchpad speed
    // is stored. The mouse slider below works likewise.
    rows.push_back(slider_row(
        {.key = "input.touchpad_pointer_speed", .label = "Touchpad speed", .binding = bindings.value("touchpad-speed")},
        position(input.touchpad_pointer_speed.value_or(input.pointer_speed)), slider_step, &percent_text));
    rows.push_back(slider_row(
        {.key = "input.mouse_pointer_speed", .label = "Mouse speed", .binding = bindings.value("mouse-speed")},
        position(input.mouse_pointer_speed.value_or(input.pointer_speed)), slider_step, &percent_text));
    // `verb` names the catalogue action and `id` the row's key. They are listed apart because one
    // cannot be derived from the other: "tap-to-click" goes with "input.tap_click".
    struct ToggleRow {
        bool value;
        std::string_view verb, id, label, hint;
    };
    // The two scrolling rows fall back to the shared setting only when the device has none. An
    // explicit off is a value too, and stays off while the shared setting is on.
    const ToggleRow toggles[] = {
        {input.touchpad_natural_scroll.value_or(input.natural_scroll), "touchpad-natural-scroll",
         "input.touchpad_natural_scroll", "Touchpad natural scrolling", "Content tracks finger movement"},
        {input.mouse_natural_scroll.value_or(input.natural_scroll), "mouse-natural-scroll",
         "input.mouse_natural_scroll", "Mouse natural scrolling", "Content moves in the wheel direction"},
        {input.tap_to_click, "tap-to-click", "input.tap_click", "Tap to click", "Tap the touchpad to register a click"},
        {input.tap_drag, "tap-drag", "input.tap_drag", "Tap-and-drag", "Hold after a tap, then move to drag"},
        {input.disable_while_typing, "disable-while-typing", "input.disable_while_typing", "Disable while typing",
         "Prevents accidental palm input"},
        {input.touchpad_gestures, "touchpad-gestures", "input.touchpad_gestures", "Touchpad gestures",
         "Three-finger navigation; app gestures still receive other gestures"},
    };
    for (const auto& t : toggles)
        rows.push_back(toggle_row({.key = std::string(t.id),
                                   .label = std::string(t.label),
                                   .hint = std::string(t.hint),
                                   .binding = bindings.toggle(t.verb)},
                                  vesk_ui::LocalState<bool>(t.value)));
    return widgets::list_card("Pointer", std::move(rows));
}

WidgetBox buttons_card(const MouseKeyboardView& view, const Bindings& bindings)
{
    const auto& input = view.preferences.input;
    std::vector<WidgetBox> rows;
    rows.push_back(toggle_row({.key = "input.left_handed",
                               .label = "Left-handed",
                               .hint = "Swap primary and secondary buttons",
                               .binding = bindings.toggle("left-handed")},
                              vesk_ui::LocalState<bool>(input.left_handed)));
    rows.push_back(toggle_row({.key = "input.middle_emulation",
                               .label = "Middle-button emulation",
                               .hint = "Press left and right together for middle-click",
                               .binding = bindings.toggle("middle-emulation")},
                              vesk_ui::LocalState<bool>(input.middle_emulation)));
    std::vector<std::string> profiles{"Adaptive", "Flat"};
    // Only the exact text "flat" counts; any other value is shown as Adaptive, so one of the two
    // options is chosen in each case.
    const bool flat = input.accel_profile == "flat";
    const std::string current = flat ? "Flat" : "Adaptive";
    // Looked up before the list is moved into the row, as in the keyboard card.
    auto profile_cell = chosen(profiles, current);
    rows.push_back(dropdown_row(
        {.key = "input.accel_profile", .label = "Acceleration", .binding = bindings.choice("acceleration-profile")},
        std::move(profiles), std::move(profile_cell), current));
    return widgets::list_card("Buttons & acceleration", std::move(rows));
}

// Takes neither the view nor the bindings: the card is a fixed text and looks the same whatever is
// attached.
WidgetBox pen_card()
{
    std::vector<WidgetBox> rows;
    rows.push_back(note("Absolute pen and tablet mapping follows the selected display connector. Controls appear "
                        "only when a tablet is attached; pressure curves and button mappings are stored per device."));
    return widgets::list_card("Pen & tablet", std::move(rows));
}

} // namespace

// Maps a rate of 10 to 50 per second onto 0 to 1: 30 gives 20 / 40, so 0.5, while 5 gives 0 and 60
// gives 1. The conversion to double comes before the subtraction, so a rate under 10 turns
// negative and is raised to 0 instead of wrapping. The delay has to be set too but does not move
// the slider; without the pair, the general repeat value is used as it is.
double key_repeat_slider_value(const prefs::InputPrefs& input)
{
    if (input.key_repeat_delay_ms && input.key_repeat_rate_hz) {
        const double rate = static_cast<double>(*input.key_repeat_rate_hz);
        return std::min(std::max(rate - 10.0, 0.0) / 40.0, 1.0);
    }
    return input.key_repeat;
}

// A rate of 0 has its own text because the slider alone cannot tell it: every rate up to 10 stands
// at the left end. Otherwise 30 and 250 give "30 keys per second" and a start after 250 ms. The
// last sentence serves when the pair is not complete.
std::string key_repeat_hint(const prefs::InputPrefs& input)
{
    if (input.key_repeat_delay_ms && input.key_repeat_rate_hz) {
        if (*input.key_repeat_rate_hz == 0)
            return "Repeat is off \u2014 move the slider to turn it on";
        return std::to_string(*input.key_repeat_rate_hz) + " keys per second \u00B7 starts after " +
               std::to_string(*input.key_repeat_delay_ms) + " ms";
    }
    return "Faster repeat starts sooner";
}

// No stored key and a stored key that is not in the table both read "Disabled", so an unknown
// value is not shown as such.
std::string compose_key_label(const std::optional<std::string>& compose_key)
{
    if (compose_key)
        for (const auto& choice : compose_choices)
            if (choice.stored == *compose_key)
                return std::string(choice.label);
    return "Disabled";
}

// The cards appear in the order they are pushed. The message slot is pushed even when there is
// nothing to say, and it shows that a change is being saved ahead of the last message.
vesk_ui::WidgetBox build_mouse_keyboard_view(const MouseKeyboardView& view)
{
    const Bindings bindings(view.preferences, view.layouts);
    std::vector<WidgetBox> cards;
    // A refused change, or one on its way, is said in the page's message
    // strip: it never moves the controls.
    cards.push_back(widgets::message_slot(panes::saving_or(view.saving, view.error)));
    cards.push_back(keyboard_card(view, bindings));
    cards.push_back(spell_checker_card(view, bindings));
    cards.push_back(sources_card(view, bindings));
    cards.push_back(pointer_card(view, bindings));
    cards.push_back(buttons_card(view, bindings));
    cards.push_back(pen_card());
    return widgets::content_column(std::move(cards));
}

} // namespace settings::panes::mouse_keyboard
