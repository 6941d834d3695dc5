// The updates section's pane and actions (see section_table.hpp).

#include "panes/updates/updates_pane.hpp"
#include "section_actions/device/power_update_actions.hpp"
#include "section_live.hpp"
#include "section_table.hpp"

namespace settings::registry {

using namespace panes;
namespace device = section_actions::device;

// Binds the section to its pane and its actions. The lambda must accept the live state and the
// inputs to fit the table, but updates_section() needs neither.
constexpr SectionEntry updates_entry{
    .pane = commanded<UpdatesPane>,
    .performs_commands = true,
    .actions = [](const SectionLive&, const actions::SectionInputs&) { return device::updates_section(); },
};

} // namespace settings::registry
