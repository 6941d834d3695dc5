/*
 * Turns the sources into live readers once, then answers each section through its table entry.
 */
#include "section_catalogue.hpp"

#include <memory>
#include <utility>

#include "section_live.hpp"
#include "section_table.hpp"

namespace settings {

actions::SectionBuilder section_catalogue_builder(SectionSources sources)
{
    // Copies of the builder share these readers, and with them the answers they keep.
    auto live = std::make_shared<const SectionLive>(section_live(std::move(sources)));
    return [live](PaneId section, const actions::SectionInputs& inputs) -> std::optional<vesk_actions::Resource> {
        return section_actions_resource(section, *live, inputs);
    };
}

} // namespace settings
