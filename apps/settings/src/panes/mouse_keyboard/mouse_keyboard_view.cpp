#include "panes/mouse_keyboard/mouse_keyboard_view.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "base/panic.hpp"
#include "catalogue/bindings.hpp"
#include "collab_doc/document.hpp"
#include "section_actions/device/input_time_actions.hpp"
#include "settings_store/hardware/input.hpp"
#include "vesk_ui/widgets/button.hpp"
#include "vesk_ui/widgets/dropdown.hpp"
#include "vesk_ui/widgets/row_column.hpp"
#include "vesk_ui/widgets/searchable_dropdown.hpp"
#include "vesk_ui/widgets/slider.hpp"
#include "vesk_ui/widgets/toggle.hpp"
#include "widgets/builders.hpp"

namespace settings::panes::mouse_keyboard {

namespace {

namespace device = section_actions::device;
using vesk_actions::ActionBinding;
using vesk_actions::Resource;
using vesk_ui::WidgetBox;

constexpr float control_width = 220.0f;

struct ComposeChoice {
    std::string_view stored;
    std::string_view label;
};
constexpr std::array<ComposeChoice, 5> compose_choices = {{
    {"ralt", "Right Alt"},
    {"menu", "Menu"},
    {"caps", "Caps Lock"},
    {"rwin", "Right Super"},
    {"lwin", "Left Super"},
}};

[[noreturn]] void unpublished(std::string_view what)
{
    vesk::panic("internal error: entered unreachable code: " + std::string(what) + " must be published");
}

// The section's actions as the catalogue offers them, built once per view
// from the preferences the pane shows.
class Bindings {
public:
    Bindings(const prefs::SettingsPrefs& preferences, const std::vector<LayoutEntry>& layouts)
    {
        std::vector<device::InstalledLayout> installed;
        installed.reserve(layouts.size());
        for (const auto& entry : layouts)
            installed.push_back({entry.id, entry.label});
        const collab_doc::Document empty;
        section_ = device::input_section(empty, preferences, installed);
    }

    ActionBinding toggle(std::string_view verb) const { return required(verb, actions::bool_value_argument()); }
    ActionBinding value(std::string_view verb) const { return required(verb, actions::number_value_argument()); }
    ActionBinding choice(std::string_view verb) const { return required(verb, choice_argument(verb)); }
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
        const std::string resource_id = "settings.input-source:" + std::string(id);
        for (const auto& child : section_.children)
            if (child.id == resource_id && child.find_action(verb) != nullptr)
                if (auto binding = ActionBinding::unit_for(child, verb))
                    return std::move(*binding);
        return std::nullopt;
    }

private:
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
        if (spec != nullptr)
            for (std::string_view wanted : {"choice", "label"})
                if (std::any_of(spec->params.begin(), spec->params.end(),
                                [&](const vesk_actions::ActionParam& p) { return p.name == wanted; })) {
                    name = wanted;
                    break;
                }
        return actions::keyed_text_argument(std::move(name));
    }

    Resource section_;
};

WidgetBox row(std::string_view title, WidgetBox control, std::string_view subtitle = {})
{
    auto list_row = widgets::list_row(title).with_trailing(std::move(control));
    if (!subtitle.empty())
        list_row = std::move(list_row).with_subtitle(std::string(subtitle));
    return vesk_ui::boxed(std::move(list_row));
}

WidgetBox note(std::string_view text) { return widgets::card_content(widgets::caption(text)); }

WidgetBox toggle(const Bindings& bindings, std::string_view verb, std::string_view id, std::string_view label,
                 bool value, std::string_view hint)
{
    auto control = vesk_ui::Toggle(std::string(id), std::string(label))
                       .from_state(vesk_ui::LocalState<bool>(value))
                       .with_id(std::string(id))
                       .on_action(bindings.toggle(verb));
    return row(label, vesk_ui::boxed(std::move(control)), hint);
}

WidgetBox slider(const Bindings& bindings, std::string_view verb, std::string_view id, std::string_view label,
                 double value, std::string_view hint = {})
{
    auto control = vesk_ui::Slider(std::string(id), std::string(label))
                       .from_state(vesk_ui::LocalState<double>(std::clamp(value, 0.0, 1.0)))
                       .with_id(std::string(id))
                       .with_step(0.05)
                       .on_action(bindings.value(verb));
    return row(label, widgets::fixed_width(vesk_ui::boxed(std::move(control)), control_width), hint);
}

WidgetBox dropdown(std::vector<std::string> options, std::size_t selected, std::string_view id,
                   std::string_view label, std::string placeholder, ActionBinding binding)
{
    auto control = vesk_ui::Dropdown(std::move(options), std::string(id), std::string(label))
                       .from_state(vesk_ui::LocalState<std::uint8_t>(static_cast<std::uint8_t>(std::min<std::size_t>(selected, 255))))
                       .with_id(std::string(id))
                       .with_placeholder(std::move(placeholder))
                       .on_action(std::move(binding));
    return widgets::fixed_width(vesk_ui::boxed(std::move(control)), control_width);
}

std::size_t index_of(const std::vector<std::string>& options, std::string_view option)
{
    auto found = std::find(options.begin(), options.end(), option);
    return static_cast<std::size_t>(found - options.begin());
}

WidgetBox keyboard_card(const MouseKeyboardView& view, const Bindings& bindings)
{
    const auto& input = view.preferences.input;
    std::vector<WidgetBox> rows;

    const std::string active_label = label_of(view.layouts, input.keyboard_layout);
    std::vector<std::string> source_labels;
    for (const auto& id : input.keyboard_layouts)
        source_labels.push_back(label_of(view.layouts, id));
    if (auto binding = bindings.optional_choice("active-source")) {
        const std::size_t selected = index_of(source_labels, active_label);
        rows.push_back(row("Active input source", dropdown(std::move(source_labels), selected, "input.layout",
                                                           "Active input source", active_label, std::move(*binding))));
    } else {
        // No configured source is installed: nothing to switch to.
        rows.push_back(widgets::value_list_row("Active input source", active_label));
    }

    rows.push_back(slider(bindings, "key-repeat", "input.key_repeat", "Key repeat speed",
                          key_repeat_slider_value(input), key_repeat_hint(input)));
    rows.push_back(note("Changes apply to this user session through the compositor. With multiple sources, "
                        "Alt+Shift switches temporarily; Super+Space remains global search."));

    std::vector<std::string> compose{"Disabled"};
    for (const auto& choice : compose_choices)
        compose.emplace_back(choice.label);
    const std::string compose_label = compose_key_label(input.compose_key);
    const std::size_t compose_index = index_of(compose, compose_label);
    rows.push_back(row("Compose key", dropdown(std::move(compose), compose_index, "input.compose_key", "Compose key",
                                               compose_label, bindings.choice("compose-key"))));
    return widgets::list_card("Keyboard", std::move(rows));
}

WidgetBox text_toggle(const Bindings& bindings, vesk_ui::LocalState<bool> cell, std::string_view verb,
                      std::string_view id, std::string_view label, std::string_view hint)
{
    auto control = vesk_ui::Toggle(std::string(id), std::string(label))
                       .from_state(std::move(cell))
                       .with_id(std::string(id))
                       .on_action(bindings.toggle(verb));
    return row(label, vesk_ui::boxed(std::move(control)), hint);
}

WidgetBox spell_checker_card(const MouseKeyboardView& view, const Bindings& bindings)
{
    std::vector<WidgetBox> rows;
    rows.push_back(text_toggle(bindings, view.check_spelling, "spell-checking", "text.check_spelling",
                               "Check spelling while typing",
                               "Underline possible misspellings in natural-language fields"));
    rows.push_back(text_toggle(bindings, view.auto_correct, "auto-correct", "text.auto_correct",
                               "Auto-correct obvious misspellings",
                               "Apply only high-confidence corrections after Space, punctuation, or Enter"));
    rows.push_back(note("Press Backspace immediately to restore the original word. Passwords are always excluded; "
                        "other structured fields require an app to opt in."));
    return widgets::list_card("Spell checker", std::move(rows));
}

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
        const std::string prefix = "input.source." + std::to_string(i);
        vesk_ui::Row buttons;
        buttons.gap = 4.0f;
        buttons.push(source_button(prefix + ".up", "\u2191", "Move input source up",
                                   i > 0 ? bindings.source(id, "move-up") : std::nullopt));
        buttons.push(source_button(prefix + ".down", "\u2193", "Move input source down",
                                   i + 1 < sources.size() ? bindings.source(id, "move-down") : std::nullopt));
        buttons.push(source_button(prefix + ".remove", "Remove", "Remove " + label,
                                   sources.size() >= 2 ? bindings.source(id, "remove") : std::nullopt));
        auto list_row = widgets::list_row(label).with_trailing(vesk_ui::boxed(std::move(buttons)));
        if (id == input.keyboard_layout)
            list_row = std::move(list_row).with_subtitle("Active");
        rows.push_back(vesk_ui::boxed(std::move(list_row)));
    }

    std::vector<std::string> addable;
    if (sources.size() < settings_store::hardware::max_input_sources)
        for (const auto& entry : view.layouts)
            if (std::find(sources.begin(), sources.end(), entry.id) == sources.end())
                addable.push_back(entry.label);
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
        rows.push_back(row("Add a language or layout",
                           widgets::fixed_width(vesk_ui::boxed(std::move(picker)), control_width)));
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
    rows.push_back(slider(bindings, "touchpad-speed", "input.touchpad_pointer_speed", "Touchpad speed",
                          input.touchpad_pointer_speed.value_or(input.pointer_speed)));
    rows.push_back(slider(bindings, "mouse-speed", "input.mouse_pointer_speed", "Mouse speed",
                          input.mouse_pointer_speed.value_or(input.pointer_speed)));
    struct ToggleRow {
        bool value;
        std::string_view verb, id, label, hint;
    };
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
        rows.push_back(toggle(bindings, t.verb, t.id, t.label, t.value, t.hint));
    return widgets::list_card("Pointer", std::move(rows));
}

WidgetBox buttons_card(const MouseKeyboardView& view, const Bindings& bindings)
{
    const auto& input = view.preferences.input;
    std::vector<WidgetBox> rows;
    rows.push_back(toggle(bindings, "left-handed", "input.left_handed", "Left-handed", input.left_handed,
                          "Swap primary and secondary buttons"));
    rows.push_back(toggle(bindings, "middle-emulation", "input.middle_emulation", "Middle-button emulation",
                          input.middle_emulation, "Press left and right together for middle-click"));
    std::vector<std::string> profiles{"Adaptive", "Flat"};
    const bool flat = input.accel_profile == "flat";
    const std::string current = flat ? "Flat" : "Adaptive";
    rows.push_back(row("Acceleration", dropdown(std::move(profiles), flat ? 1 : 0, "input.accel_profile",
                                                "Acceleration", current, bindings.choice("acceleration-profile"))));
    return widgets::list_card("Buttons & acceleration", std::move(rows));
}

WidgetBox pen_card()
{
    std::vector<WidgetBox> rows;
    rows.push_back(note("Absolute pen and tablet mapping follows the selected display connector. Controls appear "
                        "only when a tablet is attached; pressure curves and button mappings are stored per device."));
    return widgets::list_card("Pen & tablet", std::move(rows));
}

} // namespace

double key_repeat_slider_value(const prefs::InputPrefs& input)
{
    if (input.key_repeat_delay_ms && input.key_repeat_rate_hz) {
        const double rate = static_cast<double>(*input.key_repeat_rate_hz);
        return std::min(std::max(rate - 10.0, 0.0) / 40.0, 1.0);
    }
    return input.key_repeat;
}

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

std::string compose_key_label(const std::optional<std::string>& compose_key)
{
    if (compose_key)
        for (const auto& choice : compose_choices)
            if (choice.stored == *compose_key)
                return std::string(choice.label);
    return "Disabled";
}

vesk_ui::WidgetBox build_mouse_keyboard_view(const MouseKeyboardView& view)
{
    const Bindings bindings(view.preferences, view.layouts);
    std::vector<WidgetBox> cards;
    // Kept in place while empty: a refused change never moves the controls.
    cards.push_back(widgets::status_slot(view.error.value_or(""), widgets::StatusTone::Error));
    cards.push_back(keyboard_card(view, bindings));
    cards.push_back(spell_checker_card(view, bindings));
    cards.push_back(sources_card(view, bindings));
    cards.push_back(pointer_card(view, bindings));
    cards.push_back(buttons_card(view, bindings));
    cards.push_back(pen_card());
    return widgets::content_column(std::move(cards));
}

} // namespace settings::panes::mouse_keyboard
