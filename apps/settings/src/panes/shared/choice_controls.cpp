/*
 * Carries choices both ways between dropdown cells, which hold an index, and the form, which holds
 * a label. A pane calls collect first, works on the form, then calls reflect. Each binding
 * remembers the index last agreed on, and a cell that differs from it counts as the user's choice.
 */
#include "panes/shared/choice_controls.hpp"

#include <algorithm>

#include "panes/shared/form_fields.hpp"

namespace settings::panes::choices {

namespace {

constexpr std::uint8_t none = 255;

std::uint8_t index_of(const std::vector<std::string>& options, const collab_doc::Document& form, std::string_view key)
{
    auto label = fields::read_text(form, key);
    if (!label)
        return none;
    auto found = std::ranges::find(options, *label);
    // Positions from 255 on count as none: 255 is the marker itself, and 256 would be cast to 0
    // and show the first option.
    if (found == options.end() || found - options.begin() >= none)
        return none;
    return static_cast<std::uint8_t>(found - options.begin());
}

} // namespace

vesk_ui::LocalState<std::uint8_t> ChoiceControls::cell(const std::string& key, std::vector<std::string> options,
                                                       const collab_doc::Document& form)
{
    auto found = bound_.find(key);
    if (found == bound_.end()) {
        const std::uint8_t shown = index_of(options, form, key);
        // The index is worked out before this line because the options are moved away here.
        found = bound_.emplace(key, Bound{vesk_ui::LocalState<std::uint8_t>(shown), std::move(options), shown}).first;
    } else {
        found->second.options = std::move(options);
    }
    return found->second.cell;
}

std::vector<std::string> ChoiceControls::collect(collab_doc::Document& form)
{
    std::vector<std::string> written;
    for (auto& [key, bound] : bound_) {
        const std::uint8_t chosen = bound.cell.get();
        if (chosen == bound.shown || chosen >= bound.options.size())
            continue;
        // Remembered at once, so a second collect does not report the same choice again.
        bound.shown = chosen;
        if (fields::read_text(form, key) != bound.options[chosen])
            (void)form.put(collab_doc::ObjId{}, key, bound.options[chosen]);
        written.push_back(key);
    }
    return written;
}

void ChoiceControls::reflect(const collab_doc::Document& form)
{
    for (auto& [key, bound] : bound_) {
        const std::uint8_t shown = index_of(bound.options, form, key);
        if (bound.cell.get() != shown)
            (void)bound.cell.publish(shown);
        // Without this the next collect would take the index just shown for a choice by the user
        // and write it back.
        bound.shown = shown;
    }
}

} // namespace settings::panes::choices
