// The about section's pane and actions (see section_table.hpp).

#include "panes/about/about_page.hpp"
#include "section_actions/personal/region_apps_actions.hpp"
#include "section_live.hpp"
#include "section_table.hpp"

namespace settings::registry {

using namespace panes;
namespace personal = section_actions::personal;

// The pane uses only the services from its wiring, and the actions depend on neither the live
// state nor the inputs, so those two parameters are left unnamed.
constexpr SectionEntry about_entry{
    .pane = [](const PaneWiring& wiring) { return about::build_page(wiring.services); },
    .performs_commands = false,
    .actions = [](const SectionLive&, const actions::SectionInputs&) { return personal::about_section(); },
};

} // namespace settings::registry
