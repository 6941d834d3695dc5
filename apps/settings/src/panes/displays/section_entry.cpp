// The displays section's pane and actions (see section_table.hpp).

#include "panes/displays/display_pane.hpp"
#include "section_actions/device/display_actions.hpp"
#include "section_live.hpp"
#include "section_table.hpp"

namespace settings::registry {

using namespace panes;
namespace device = section_actions::device;

// Ties the displays section to its pane and its actions; the actions are built from a display
// snapshot taken when they are asked for.
constexpr SectionEntry displays_entry{
    .pane = commanded<DisplayPane>,
    .performs_commands = true,
    .actions = [](const SectionLive& live, const actions::SectionInputs&) {
        // The snapshot hook may be unset, so it is tested before the call.
        return device::displays_section(live.device.display_snapshot ? live.device.display_snapshot()
                                                                     : std::nullopt);
    },
};

} // namespace settings::registry
