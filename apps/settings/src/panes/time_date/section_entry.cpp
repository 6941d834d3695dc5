// The time_date section's pane and actions (see section_table.hpp).

#include "panes/time_date/time_date_pane.hpp"
#include "section_actions/device/input_time_actions.hpp"
#include "section_live.hpp"
#include "section_table.hpp"

namespace settings::registry {

using namespace panes;
namespace device = section_actions::device;

// The entry holds no state of its own: the services, the state last shown and the status cell
// reach the pane through the wiring passed on each call. The actions depend on neither of their
// arguments.
constexpr SectionEntry time_date_entry{
    .pane = [](const PaneWiring& wiring) {
        return vesk_ui::boxed(TimeDatePane::new_pane(wiring.services, wiring.time_date_shown).with_status_cell(wiring.status));
    },
    .performs_commands = false,
    .actions = [](const SectionLive&, const actions::SectionInputs&) { return device::time_date_section(); },
};

} // namespace settings::registry
