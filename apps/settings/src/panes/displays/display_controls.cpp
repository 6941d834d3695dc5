/*
 * Each form key gets a cell for its control and, beside it, the value last exchanged with the
 * form, so a user's change shows up as a difference between the two. collect carries such
 * differences into the form; reflect, and dropdown_cell for a known key, carry the form's values
 * to the cells and record them first, so the next collect does not take them for user input.
 * Pending changes have to be collected before reflect, which overwrites a cell whose form value
 * has moved on.
 */
#include "panes/displays/display_controls.hpp"

#include <algorithm>

#include "panes/displays/display_form.hpp"

namespace settings::panes::display {

std::uint8_t ChoiceControls::index_of(const std::vector<std::string>& options, const std::optional<std::string>& label)
{
    // One past the last option stands for no selection: with three options it is 3, which the
    // bounds check in collect turns away.
    const auto none = static_cast<std::uint8_t>(std::min<std::size_t>(options.size(), 255));
    if (!label)
        return none;
    auto found = std::find(options.begin(), options.end(), *label);
    if (found == options.end())
        return none;
    return static_cast<std::uint8_t>(std::min<std::ptrdiff_t>(found - options.begin(), 255));
}

vesk_ui::LocalState<double> ChoiceControls::slider_cell(const collab_doc::Document& form, const std::string& key,
                                                        double initial)
{
    const double value = read_number(form, key).value_or(initial);
    auto found = sliders_.find(key);
    // An existing slider is returned as it stands, even when the form's number differs; reflect
    // brings it up to date.
    if (found == sliders_.end())
        found = sliders_.emplace(key, Slider{vesk_ui::LocalState<double>(value), value}).first;
    return found->second.cell;
}

vesk_ui::LocalState<std::uint8_t> ChoiceControls::dropdown_cell(const collab_doc::Document& form,
                                                                const std::string& key,
                                                                std::vector<std::string> options)
{
    const std::uint8_t index = index_of(options, read_label(form, key));
    auto found = dropdowns_.find(key);
    if (found == dropdowns_.end()) {
        found = dropdowns_.emplace(key, Dropdown{vesk_ui::LocalState<std::uint8_t>(index), {}, index}).first;
    } else if (found->second.shown != index) {
        found->second.shown = index;
        (void)found->second.cell.publish(index);
    }
    found->second.options = std::move(options);
    return found->second.cell;
}

std::vector<std::string> ChoiceControls::collect(collab_doc::Document& form)
{
    std::vector<std::string> written;
    for (auto& [key, slider] : sliders_) {
        const double now = slider.cell.get();
        if (now == slider.shown)
            continue;
        slider.shown = now;
        put_number(form, key, now);
        written.push_back(key);
    }
    for (auto& [key, dropdown] : dropdowns_) {
        const std::uint8_t now = dropdown.cell.get();
        if (now == dropdown.shown)
            continue;
        dropdown.shown = now;
        // An index past the options means nothing is selected, so the form keeps its label and the
        // key is not reported.
        if (now < dropdown.options.size()) {
            put_label(form, key, dropdown.options[now]);
            written.push_back(key);
        }
    }
    return written;
}

void ChoiceControls::reflect(const collab_doc::Document& form)
{
    for (auto& [key, slider] : sliders_) {
        auto value = read_number(form, key);
        // The comparison is with the recorded value, not the cell, so a drag not yet collected
        // survives while the form's number stays the same.
        if (!value || *value == slider.shown)
            continue;
        slider.shown = *value;
        (void)slider.cell.publish(*value);
    }
    for (auto& [key, dropdown] : dropdowns_) {
        const std::uint8_t index = index_of(dropdown.options, read_label(form, key));
        if (index == dropdown.shown)
            continue;
        dropdown.shown = index;
        (void)dropdown.cell.publish(index);
    }
}

} // namespace settings::panes::display
