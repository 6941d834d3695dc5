/*
 * Ties index cells to text fields of a form document. A key is bound on first use; collect() then
 * carries a changed index into the form and reflect() carries form text back. Both compare against
 * the index last shown, so collect() has to run first, or reflect() overwrites a choice not yet
 * collected.
 */
#include "panes/region/region_choices.hpp"

#include <algorithm>

#include "panes/form_fields.hpp"

namespace settings::panes::region {

namespace {

// Marks text that is missing or not listed, which leaves indexes 0 to 254 for real options.
constexpr std::uint8_t none = 255;

std::uint8_t index_of(const std::vector<std::string>& options, const collab_doc::Document& form, std::string_view key)
{
    auto label = fields::read_text(form, key);
    if (!label)
        return none;
    auto found = std::ranges::find(options, *label);
    if (found == options.end())
        return none;
    return static_cast<std::uint8_t>(found - options.begin());
}

} // namespace

vesk_ui::LocalState<std::uint8_t> RegionChoices::cell(const std::string& edit_key,
                                                      const std::vector<std::string>& options,
                                                      const collab_doc::Document& form)
{
    auto found = bound_.find(edit_key);
    // The first call's options stay bound to the key; later calls get the same cell whatever list
    // they pass.
    if (found == bound_.end()) {
        const std::uint8_t shown = index_of(options, form, edit_key);
        found = bound_.emplace(edit_key, Bound{vesk_ui::LocalState<std::uint8_t>(shown), options, shown}).first;
    }
    return found->second.cell;
}

void RegionChoices::collect(collab_doc::Document& form)
{
    for (auto& [key, bound] : bound_) {
        const std::uint8_t chosen = bound.cell.get();
        // With three options, 255 fails the range test, so unlisted form text is left alone.
        if (chosen == bound.shown || chosen >= bound.options.size())
            continue;
        bound.shown = chosen;
        if (fields::read_text(form, key) != bound.options[chosen])
            (void)form.put(collab_doc::ObjId{}, key, bound.options[chosen]);
    }
}

void RegionChoices::reflect(const collab_doc::Document& form)
{
    for (auto& [key, bound] : bound_) {
        const std::uint8_t shown = index_of(bound.options, form, key);
        if (bound.cell.get() != shown)
            (void)bound.cell.publish(shown);
        bound.shown = shown;
    }
}

} // namespace settings::panes::region
