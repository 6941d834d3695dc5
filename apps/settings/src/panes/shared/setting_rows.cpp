/*
 * Builds the rows of a settings form, each pairing a title and an optional hint with a toggle,
 * dropdown, slider or a control the caller made. The typed builders tie a control to its state
 * cell, then pass it through `finished` for its id, action and enabled state, and through
 * `placed`, which swaps in a plain text when the value was not read. Each row ends in
 * `control_row`, which picks the layout. The overloads that take form or choice controls look up
 * the cell first and then delegate.
 */
#include "panes/shared/setting_rows.hpp"

#include <cmath>
#include <utility>

#include <fmt/format.h>

#include "base/panic.hpp"

#include "panes/shared/choice_controls.hpp"
#include "panes/shared/form_controls.hpp"
#include "vesk_ui/widgets/dropdown.hpp"
#include "vesk_ui/widgets/slider.hpp"
#include "vesk_ui/widgets/spacer.hpp"
#include "vesk_ui/widgets/text.hpp"
#include "vesk_ui/widgets/toggle.hpp"
#include "widgets/builders.hpp"
#include "widgets/look.hpp"

namespace settings::panes {

namespace {

// What every control of a row takes from the row: its id, its action and
// whether it may be used now.
template <typename Control>
vesk_ui::WidgetBox finished(Control control, SettingRow& row)
{
    // A set id wins over the key, even when it is empty; an empty result leaves the control
    // without an id.
    const std::string& id = row.id ? *row.id : row.key;
    if (!id.empty())
        control = std::move(control).with_id(id);
    // The action is moved out of the row, so one row can finish only one control.
    if (row.binding)
        control = std::move(control).on_action(std::move(*row.binding));
    return vesk_ui::boxed(std::move(control).with_enabled(row.enabled));
}

std::string accessible_name(const SettingRow& row) { return row.name ? *row.name : row.label; }

vesk_ui::WidgetBox placed(const SettingRow& row, vesk_ui::WidgetBox control, ControlWidth fallback)
{
    // The control is built either way, so its cell stays with the form;
    // only a value that was read is drawn.
    if (!row.read)
        control = unknown_value_text(accessible_name(row), row.id ? *row.id : row.key);
    // A width set on the row wins over the fallback of its control type.
    return control_row(row.label, row.hint, std::move(control), row.look, row.width.value_or(fallback));
}

} // namespace

vesk_ui::WidgetBox unknown_value_text(std::string name, std::string_view id)
{
    vesk_ui::Text shown{std::string(unknown_value)};
    shown.treatment = vesk_ui::TextTreatment::Secondary;
    shown.align_end = true;
    shown.wrap = false;
    shown.accessible_name = std::move(name);
    // The suffix keeps this id apart from that of the control it replaces: "theme" becomes
    // "theme.unknown".
    if (!id.empty())
        shown = std::move(shown).with_id(std::string(id) + ".unknown");
    return vesk_ui::boxed(std::move(shown));
}

vesk_ui::WidgetBox toggle_row(SettingRow row, vesk_ui::LocalState<bool> cell)
{
    auto control = vesk_ui::Toggle(row.key, accessible_name(row)).from_state(std::move(cell));
    return placed(row, finished(std::move(control), row), ControlWidth::Natural);
}

vesk_ui::WidgetBox dropdown_row(SettingRow row, std::vector<std::string> options,
                                vesk_ui::LocalState<std::uint8_t> cell, std::optional<std::string> placeholder)
{
    auto control = vesk_ui::Dropdown(std::move(options), row.key, accessible_name(row)).from_state(std::move(cell));
    if (placeholder)
        control = std::move(control).with_placeholder(std::move(*placeholder));
    return placed(row, finished(std::move(control), row), ControlWidth::Column);
}

vesk_ui::WidgetBox toggle_row(SettingRow row, FormControls& controls, bool initial)
{
    // Fetched in its own statement because the next one moves the row: within a single call,
    // `row.key` could be read after the move.
    auto cell = controls.toggle_cell(row.key, initial);
    return toggle_row(std::move(row), std::move(cell));
}

vesk_ui::WidgetBox dropdown_row(SettingRow row, std::vector<std::string> options, choices::ChoiceControls& choices,
                                const collab_doc::Document& form, std::optional<std::string> placeholder)
{
    // The options are needed here to find the cell, so this must come before they are moved into
    // the dropdown.
    auto cell = choices.cell(row.key, options, form);
    return dropdown_row(std::move(row), std::move(options), std::move(cell), std::move(placeholder));
}

vesk_ui::WidgetBox slider_row(SettingRow row, vesk_ui::LocalState<double> cell, double step,
                              vesk_ui::Slider::ValueText value_text)
{
    // An empty formatter stops the program here, so each caller must supply one.
    if (!value_text)
        vesk::panic("a slider row says its value beside the slider");
    auto control = vesk_ui::Slider(row.key, accessible_name(row))
                       .from_state(std::move(cell))
                       .with_step(step)
                       .with_value_text(std::move(value_text));
    return placed(row, finished(std::move(control), row), ControlWidth::Column);
}

// Rounds to the nearest whole percent without clamping: 0.346 gives "35%" and 1.2 gives "120%".
std::string percent_text(double fraction) { return fmt::format("{}%", std::lround(fraction * 100.0)); }

vesk_ui::WidgetBox control_row(std::string_view label, std::string_view hint, vesk_ui::WidgetBox control, RowLook look,
                               ControlWidth width)
{
    // Only a control that exists is wrapped to the column's width; a natural width leaves it as it
    // came.
    if (control && width == ControlWidth::Column)
        control = widgets::fixed_width_220(std::move(control));
    if (look == RowLook::Line) {
        // The line keeps its shape without a control: the title alone.
        if (!control)
            control = vesk_ui::boxed(vesk_ui::Spacer{});
        if (!hint.empty())
            return widgets::labeled_row_with_hint(label, std::move(control), hint);
        return widgets::labeled_row(label, std::move(control));
    }
    // A list row needs no spacer: without a control it simply gets no trailing part.
    auto list_row = widgets::list_row(label);
    if (!hint.empty())
        list_row = std::move(list_row).with_subtitle(std::string(hint));
    if (control)
        list_row = std::move(list_row).with_trailing(std::move(control));
    return vesk_ui::boxed(std::move(list_row));
}

} // namespace settings::panes
