// The network section's pane and actions (see section_table.hpp).

#include "panes/network/network_pane.hpp"
#include "section_actions/device/network_bluetooth_actions.hpp"
#include "section_live.hpp"
#include "section_table.hpp"

namespace settings::registry {

using namespace panes;
namespace device = section_actions::device;

// The actions callback leaves both parameters unnamed because device::network_section() takes no
// arguments: neither the live state nor the section inputs change which actions the section
// offers.
constexpr SectionEntry network_entry{
    .pane = commanded<NetworkPane>,
    .performs_commands = true,
    .actions = [](const SectionLive&, const actions::SectionInputs&) { return device::network_section(); },
};

} // namespace settings::registry
