#pragma once

// The labelled rows the panes build their settings from: a title, the
// quieter hint under it and one control at the trailing edge. The row is
// described once, so the title a person reads and the name the control
// gives assistive technology come from the same words, and every pane lays
// its switches, choices and sliders out the same way.
//
//     toggle_row({.key = "a11y.sticky_keys", .label = "Sticky keys",
//                 .hint = "Type shortcuts one key at a time", .binding = std::move(binding)},
//                controls, false);

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vesk_actions/binding.hpp"
#include "vesk_ui/local_state.hpp"
#include "vesk_ui/widgets/slider.hpp"
#include "vesk_ui/widget.hpp"

namespace collab_doc {
class Document;
}

namespace settings::panes {

class FormControls;
namespace choices {
class ChoiceControls;
}

// Where a row stands: as a row of a card's boxed list (the hint as its
// subtitle), or as a plain label-and-control line inside a card's section
// (the hint as a caption under the line).
enum class RowLook : std::uint8_t { Card, Line };

// How wide the control is: as wide as it measures, or the 220 px control
// column the choices and sliders of a page line up in.
enum class ControlWidth : std::uint8_t { Natural, Column };

struct SettingRow {
    // The control's key: the form key it is collected into.
    std::string key;
    // The row's title, and the control's accessible name.
    std::string label;
    std::string hint = {};
    // The catalogue action the control invokes; none where the control acts
    // only through the form.
    std::optional<vesk_actions::ActionBinding> binding = {};
    // The control's accessible name where the title alone does not say
    // which setting it is ("Volume" of one stream among several).
    std::optional<std::string> name = {};
    // The control's widget id: the key when not set, none when empty.
    std::optional<std::string> id = {};
    bool enabled = true;
    // Whether the value behind the control was read. A row whose value was
    // not (its service is still being read, did not answer, or is absent)
    // claims none: `unknown_value` stands in place of the control.
    bool read = true;
    RowLook look = RowLook::Card;
    // A switch keeps its own width; a choice or a slider takes the control
    // column unless this says otherwise.
    std::optional<ControlWidth> width = {};
};

// What a row shows, and gives assistive technology as its value, in place
// of a control whose value could not be read: an "off" switch or an empty
// slider would say something nobody read.
inline constexpr std::string_view unknown_value = "Unknown";

// That word, quiet at a row's trailing edge, named `name` for assistive
// technology; `id` (when not empty) followed by ".unknown" is its widget id.
vesk_ui::WidgetBox unknown_value_text(std::string name, std::string_view id = {});

// A switch showing the cell's value.
vesk_ui::WidgetBox toggle_row(SettingRow row, vesk_ui::LocalState<bool> cell);

// A dropdown over `options` with the chosen index in the cell; the
// placeholder shows while none of them is chosen.
vesk_ui::WidgetBox dropdown_row(SettingRow row, std::vector<std::string> options,
                                vesk_ui::LocalState<std::uint8_t> cell,
                                std::optional<std::string> placeholder = std::nullopt);

// The same with the cells the pane's form controls keep at the row's key;
// `initial` is the switch's value when its cell is made, the form's label
// at the key the dropdown's choice.
vesk_ui::WidgetBox toggle_row(SettingRow row, FormControls& controls, bool initial);
vesk_ui::WidgetBox dropdown_row(SettingRow row, std::vector<std::string> options, choices::ChoiceControls& choices,
                                const collab_doc::Document& form,
                                std::optional<std::string> placeholder = std::nullopt);

// A slider over 0 to 1; `step` is its keyboard step and the grid a drag
// snaps to (0: none); `value_text` says the value beside it, as every
// slider does.
vesk_ui::WidgetBox slider_row(SettingRow row, vesk_ui::LocalState<double> cell, double step,
                              vesk_ui::Slider::ValueText value_text);

// A slider's position as a whole percentage: "40%".
std::string percent_text(double fraction);

// The same row around a control built elsewhere (a button, a badge, a
// field, a searchable choice); without a control, the title and hint alone.
vesk_ui::WidgetBox control_row(std::string_view label, std::string_view hint, vesk_ui::WidgetBox control,
                               RowLook look = RowLook::Card, ControlWidth width = ControlWidth::Natural);

} // namespace settings::panes
