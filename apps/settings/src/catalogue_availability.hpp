#pragma once

// Whether the actions that bound controls name are offered, answered per
// binding: only the section owning a binding's resource is built, once per
// refresh and from live state as `resources` would build it, instead of the
// whole catalogue on every change of the widget tree's structure.

#include <array>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "pane_id.hpp"
#include "vesk_actions/resource.hpp"
#include "vesk_ui/records.hpp"

namespace settings {

// The section whose resource is this id or holds it as an item; none for
// ids outside the catalogue.
std::optional<PaneId> catalogue_owner_of(std::string_view resource_id);

class CatalogueAvailability final : public vesk_ui::ActionAvailability {
public:
    // The full resource of one section, built from live state.
    using SectionOf = std::function<vesk_actions::Resource(PaneId)>;
    // The resources the widgets offer themselves (outside the catalogue).
    using WidgetResources = std::function<std::vector<vesk_actions::Resource>()>;

    CatalogueAvailability(SectionOf section_of, WidgetResources widget_resources);

    bool is_available(const vesk_actions::ActionAddress& address) const override;

private:
    SectionOf section_of_;
    WidgetResources widget_resources_;
    // Encoded addresses, filled on first use for this refresh.
    mutable std::array<std::optional<std::set<std::string>>, PaneId::count> sections_;
    mutable std::optional<std::set<std::string>> widgets_;
};

} // namespace settings
