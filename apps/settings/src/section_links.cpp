/*
 * Builds a section's resource and the address of its "open" action from the same id, so the
 * address names the resource built here.
 */
#include "section_links.hpp"

#include <memory>

#include <nlohmann/json.hpp>

namespace settings {

std::string section_resource_id(PaneId section) { return "settings.section:" + std::string(section.slug()); }

vesk_actions::ActionAddress section_open_address(PaneId section)
{
    return vesk_actions::ActionAddress{section_resource_id(section), "open"};
}

vesk_actions::Resource open_pane_resource(PaneId section)
{
    // The slug is dumped as a JSON string, so a slug abc travels with its quotes, as "abc".
    vesk_actions::EncodedAction encoded{"settings.open-pane", nlohmann::json(std::string(section.slug())).dump()};
    vesk_actions::ActionSpec open;
    open.verb = "open";
    open.label = "Open " + std::string(section.title());
    open.kind = 2;
    open.operation_id = encoded.operation_id;
    open.input = vesk_actions::FixedInput{encoded};
    // Ignores its arguments and returns the same encoded action as the fixed input.
    open.resolver = std::make_shared<const vesk_actions::ResolverFn>(
        [encoded](const vesk_actions::ActionArgs&) { return encoded; });
    open.effects = vesk_actions::effect_properties_for(2);
    return vesk_actions::Resource(section_resource_id(section), "settings.section", section.title())
        .with_action(std::move(open));
}

} // namespace settings
