#pragma once

// The tree of resources and actions the application offers to the desktop's
// action host: "settings.root", one "settings.section:<slug>" resource per
// section in sidebar order, each led by its "open" action, and the item
// resources below the sections. Nothing is kept between requests: every
// answer is built afresh from the live state handed in.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pane_id.hpp"
#include "vesk_actions/address.hpp"
#include "vesk_actions/resource.hpp"

namespace accounts {
struct Account;
}

namespace collab_doc {
class Document;
}

namespace settings::prefs {
struct SettingsPrefs;
}

namespace settings::actions {

inline constexpr std::string_view root_resource_id = "settings.root";

// What a section's own builder reads, beside the live state it fetches
// itself.
struct SectionInputs {
    const collab_doc::Document& form;
    const prefs::SettingsPrefs& preferences;
    const std::vector<accounts::Account>& accounts;
};

// Builds a section's own resource (its actions and item children, without
// the leading "open" action), or none for a section it does not build; such
// a section is offered with its "open" action alone. The application hands
// in the section builders, which read live state; the catalogue keeps none.
using SectionBuilder = std::function<std::optional<vesk_actions::Resource>(PaneId, const SectionInputs&)>;
inline constexpr std::string_view section_id_prefix = "settings.section:";

// "settings.section:" followed by the section's slug.
std::string section_resource_id(PaneId section);

// The address (section id, "open") of opening a section.
vesk_actions::ActionAddress section_open_address(PaneId section);

// The section's resource with kind "settings.section", its title and the
// "open" action (kind 2, "settings.open-pane" with the slug as a JSON
// string) as its only action; without actions should the slug not encode.
vesk_actions::Resource open_pane_resource(PaneId section);

// The kind of a section's full resource, as the section table gives it:
// "settings.section" but for Apps & Files, External Accounts and Agent Models.
std::string_view section_kind(PaneId section);

// The full resource of one section with its "open" action first.
vesk_actions::Resource section_resource(PaneId section, const collab_doc::Document& form,
                                        const prefs::SettingsPrefs& preferences,
                                        const std::vector<accounts::Account>& accounts,
                                        const SectionBuilder& builder = {});

// The answer of the application's `resources`: the single root holding the
// 22 full section resources in sidebar order. Reads "settings.json" once.
std::vector<vesk_actions::Resource> catalogue_root(const collab_doc::Document& form,
                                                   const std::vector<accounts::Account>& accounts,
                                                   const SectionBuilder& builder = {});

// The answer of the application's `resolve_resource`: for "settings.root"
// the light root (every section with its "open" action only); for a section
// id or an item id of a known prefix, the resource found in that section
// built afresh; nothing otherwise.
std::optional<vesk_actions::Resource> resolve_resource(const collab_doc::Document& form,
                                                       const std::vector<accounts::Account>& accounts,
                                                       std::string_view resource_id,
                                                       const SectionBuilder& builder = {});

// The root whose children are the 22 "open" resources in sidebar order.
vesk_actions::Resource light_root();

// The section owning an item id by its prefix (the sections' item prefixes
// in the section table); none when no prefix fits.
std::optional<PaneId> owner_of_item(std::string_view resource_id);

// The first resource with that id under and including `resource`, depth
// first, pre-order. Consumes the tree.
std::optional<vesk_actions::Resource> find_resource(vesk_actions::Resource resource, std::string_view resource_id);

} // namespace settings::actions
