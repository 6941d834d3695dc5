/*
 * Keeps one cell per form key for the current view and carries form values into it. Building a
 * view fills the maps; after that, reflect reads each written key back from the form and publishes
 * it to the cell registered under that key. A dropdown also keeps its option texts, because the
 * form stores the text while the cell holds an index.
 */
#include "panes/sound/sound_controls.hpp"

#include <algorithm>
#include <limits>

#include "panes/sound/sound_form.hpp"

namespace settings::panes::sound {

// With three options an unknown text gives 3. The cap keeps a large index from wrapping in eight
// bits: 300 becomes 255, not 44.
std::uint8_t option_index(const std::vector<std::string>& options, const std::string& text)
{
    auto found = std::ranges::find(options, text);
    auto index = static_cast<std::size_t>(found - options.begin());
    return static_cast<std::uint8_t>(std::min<std::size_t>(index, std::numeric_limits<std::uint8_t>::max()));
}

vesk_ui::LocalState<double> SoundControls::slider(const std::string& key, double value)
{
    // Replaces a cell left under the same key, so later form values go to the newest control.
    return sliders_.insert_or_assign(key, vesk_ui::LocalState<double>(value)).first->second;
}

vesk_ui::LocalState<bool> SoundControls::toggle(const std::string& key, bool value)
{
    return toggles_.insert_or_assign(key, vesk_ui::LocalState<bool>(value)).first->second;
}

vesk_ui::LocalState<std::uint8_t> SoundControls::dropdown(const std::string& key, std::vector<std::string> options,
                                                          std::uint8_t selected)
{
    vesk_ui::LocalState<std::uint8_t> cell(selected);
    dropdowns_.insert_or_assign(key, Choice{cell, std::move(options)});
    return cell;
}

void SoundControls::clear()
{
    sliders_.clear();
    toggles_.clear();
    dropdowns_.clear();
}

void SoundControls::reflect(const collab_doc::Document& form, const std::set<std::string>& keys)
{
    for (const auto& key : keys) {
        if (auto slider = sliders_.find(key); slider != sliders_.end()) {
            // A missing value or one of another type leaves the control as it is, and an equal
            // value is not published again.
            if (auto value = read_number(form, key); value && slider->second.get() != *value)
                (void)slider->second.publish(*value);
        } else if (auto toggle = toggles_.find(key); toggle != toggles_.end()) {
            if (auto value = read_flag(form, key); value && toggle->second.get() != *value)
                (void)toggle->second.publish(*value);
        } else if (auto choice = dropdowns_.find(key); choice != dropdowns_.end()) {
            if (auto text = read_text(form, key)) {
                auto index = option_index(choice->second.options, *text);
                if (choice->second.cell.get() != index)
                    (void)choice->second.cell.publish(index);
            }
        }
    }
}

} // namespace settings::panes::sound
