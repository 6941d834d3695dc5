/*
 * Builds the tree of sections, actions and items on request and finds single resources in it.
 * section_resource joins what the builder returns with the action made by open_pane_resource, and
 * catalogue_root hangs the result for each entry of sidebar_order under the root. resolve_resource
 * first works out from the id which section must hold it, builds that section alone and searches
 * it with find_resource. Preferences are loaded once per request and passed down by reference.
 */
#include "catalogue/catalogue.hpp"

#include <utility>

#include "actions/operation_encoding.hpp"
#include "actions/operation_kind.hpp"
#include "prefs/prefs.hpp"

namespace settings::actions {

namespace {

using vesk_actions::ActionSpec;
using vesk_actions::Resource;

// The section's own resource as its section builder makes it; a section
// without one is its bare resource.
Resource own_section_resource(PaneId section, const SectionInputs& inputs, const SectionBuilder& builder)
{
    // Calling an empty std::function throws, so it is tested first. A builder that returns nothing
    // falls through to the bare resource below.
    if (builder) {
        if (auto built = builder(section, inputs))
            return std::move(*built);
    }
    return Resource::new_with_id(section_resource_id(section), section_kind(section), section.title());
}

} // namespace

std::string section_resource_id(PaneId section)
{
    std::string id(section_id_prefix);
    id += section.slug();
    return id;
}

vesk_actions::ActionAddress section_open_address(PaneId section)
{
    return vesk_actions::ActionAddress{section_resource_id(section), "open"};
}

Resource open_pane_resource(PaneId section)
{
    Resource resource = Resource::new_with_id(section_resource_id(section), "settings.section", section.title());
    std::string label = "Open ";
    label += section.title();
    const std::string slug(section.slug());
    auto open = ActionSpec::new_unit("open", std::move(label), operation_kind::interface,
                                     open_pane_action_id, from_operation(open_pane_action_id, slug));
    if (open)
        resource = std::move(resource).with_action(std::move(*open));
    return resource;
}

std::string_view section_kind(PaneId section) { return section.catalogue_kind(); }

Resource section_resource(PaneId section, const collab_doc::Document& form, const prefs::SettingsPrefs& preferences,
                          const std::vector<accounts::Account>& accounts, const SectionBuilder& builder)
{
    // SectionInputs holds references and this one is a temporary, so a builder must copy whatever
    // its actions need after it returns.
    Resource resource = own_section_resource(section, SectionInputs{form, preferences, accounts}, builder);
    Resource open = open_pane_resource(section);
    // The guard keeps front() off an empty list. Builder actions [a, b] become [open, a, b].
    if (!open.actions.empty())
        resource.actions.insert(resource.actions.begin(), std::move(open.actions.front()));
    return resource;
}

std::vector<Resource> catalogue_root(const collab_doc::Document& form, const std::vector<accounts::Account>& accounts,
                                     const SectionBuilder& builder)
{
    const prefs::SettingsPrefs preferences = prefs::load();
    Resource root(root_resource_id, "settings.root", "Settings");
    for (std::uint8_t value : sidebar_order)
        root = std::move(root).with_child(section_resource(PaneId(value), form, preferences, accounts, builder));
    // The root is moved in with push_back because a braced initialiser list would copy the whole
    // tree.
    std::vector<Resource> out;
    out.push_back(std::move(root));
    return out;
}

Resource light_root()
{
    Resource root(root_resource_id, "settings.root", "Settings");
    for (std::uint8_t value : sidebar_order)
        root = std::move(root).with_child(open_pane_resource(PaneId(value)));
    return root;
}

std::optional<PaneId> owner_of_item(std::string_view resource_id)
{
    // No prefix starts another, so at most one section fits.
    for (std::uint8_t value : sidebar_order) {
        const PaneId section(value);
        for (std::string_view prefix : section.item_prefixes())
            if (resource_id.starts_with(prefix))
                return section;
    }
    return std::nullopt;
}

std::optional<Resource> resolve_resource(const collab_doc::Document& form, const std::vector<accounts::Account>& accounts,
                                         std::string_view resource_id, const SectionBuilder& builder)
{
    if (resource_id == root_resource_id)
        return light_root();
    std::optional<PaneId> owner;
    // Full section ids are compared before item prefixes, so a section's own id settles the owner
    // without the prefix table.
    for (std::uint8_t value : sidebar_order) {
        if (section_resource_id(PaneId(value)) == resource_id) {
            owner = PaneId(value);
            break;
        }
    }
    if (!owner)
        owner = owner_of_item(resource_id);
    if (!owner)
        return std::nullopt;
    // Loaded only once an owner is known, so an id that fits no section costs no read of the
    // preferences.
    const prefs::SettingsPrefs preferences = prefs::load();
    // The owner only says where to look: an id with a known prefix still gives nothing when the
    // freshly built section has no such item.
    return find_resource(section_resource(*owner, form, preferences, accounts, builder), resource_id);
}

std::optional<Resource> find_resource(Resource resource, std::string_view resource_id)
{
    if (resource.id == resource_id)
        return resource;
    // Each child is moved into the recursive call and is lost if the id is not below it. That does
    // no harm, since a searched branch is not visited again and a match is returned with its whole
    // subtree.
    for (auto& child : resource.children)
        if (auto found = find_resource(std::move(child), resource_id))
            return found;
    return std::nullopt;
}

} // namespace settings::actions
