/*
 * Looks an address up in a set of encoded addresses, one set per section and one for resources no
 * section owns. The owner of the address's resource picks the set. The first question walks that
 * owner's resource tree to fill it, and later questions reuse it.
 */
#include "catalogue_availability.hpp"

#include <utility>

#include "catalogue/catalogue.hpp"
#include "vesk_actions/address.hpp"

namespace settings {

namespace {

void add_addresses(const vesk_actions::Resource& resource, std::set<std::string>& out)
{
    for (const auto& action : resource.actions)
        out.insert(vesk_actions::ActionAddress{resource.id, action.verb}.encode());
    for (const auto& child : resource.children)
        add_addresses(child, out);
}

} // namespace

std::optional<PaneId> catalogue_owner_of(std::string_view resource_id)
{
    for (std::uint8_t value : sidebar_order)
        if (actions::section_resource_id(PaneId(value)) == resource_id)
            return PaneId(value);
    return actions::owner_of_item(resource_id);
}

CatalogueAvailability::CatalogueAvailability(SectionOf section_of, WidgetResources widget_resources)
    : section_of_(std::move(section_of)), widget_resources_(std::move(widget_resources))
{
}

bool CatalogueAvailability::is_available(const vesk_actions::ActionAddress& address) const
{
    std::optional<std::set<std::string>>* listed = &widgets_;
    const auto owner = catalogue_owner_of(address.resource);
    if (owner)
        listed = &sections_[owner->value()];
    // An empty set still counts as filled, so a section that offers nothing is not built again.
    // With no owner and no widget callback the set stays empty and the answer is false.
    if (!*listed) {
        listed->emplace();
        if (owner) {
            add_addresses(section_of_(*owner), **listed);
        } else if (widget_resources_) {
            for (const auto& resource : widget_resources_())
                add_addresses(resource, **listed);
        }
    }
    return (*listed)->contains(address.encode());
}

} // namespace settings
