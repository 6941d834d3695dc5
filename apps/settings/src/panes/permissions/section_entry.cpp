// The permissions section's pane and actions (see section_table.hpp).

#include "panes/permissions/permissions_page.hpp"
#include "section_actions/personal/region_apps_actions.hpp"
#include "section_live.hpp"
#include "section_table.hpp"

namespace settings::registry {

using namespace panes;
namespace personal = section_actions::personal;

// Wires the permissions section into the registry: the pane factory takes only the services from
// its wiring, the actions callback ignores both of its arguments, and the entry declares that it
// performs no commands.
constexpr SectionEntry permissions_entry{
    .pane = [](const PaneWiring& wiring) { return permissions::build_page(wiring.services); },
    .performs_commands = false,
    .actions = [](const SectionLive&, const actions::SectionInputs&) { return personal::permissions_section(); },
};

} // namespace settings::registry
