// The power section's pane and actions (see section_table.hpp).

#include "panes/power/power_pane.hpp"
#include "section_actions/device/power_update_actions.hpp"
#include "section_live.hpp"
#include "section_table.hpp"

namespace settings::registry {

using namespace panes;
namespace device = section_actions::device;

// The registry's power entry. commanded<PowerPane> supplies the pane, and the lambda builds the
// section's live actions from live.device alone, so the section inputs it is handed stay unnamed
// and unused.
constexpr SectionEntry power_entry{
    .pane = commanded<PowerPane>,
    .performs_commands = true,
    .actions = [](const SectionLive& live, const actions::SectionInputs&) {
        return device::power_section_live(live.device);
    },
};

} // namespace settings::registry
