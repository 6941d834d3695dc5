// The bluetooth section's pane and actions (see section_table.hpp).

#include "panes/bluetooth/bluetooth_pane.hpp"
#include "section_actions/device/network_bluetooth_actions.hpp"
#include "section_live.hpp"
#include "section_table.hpp"

namespace settings::registry {

using namespace panes;
namespace device = section_actions::device;

constexpr SectionEntry bluetooth_entry{
    .pane = commanded<BluetoothPane>,
    .performs_commands = true,
    .actions = [](const SectionLive& live, const actions::SectionInputs&) {
        // The sources are tried in order: a device list callback wins, and the service object is
        // not looked at when both are set.
        if (live.device.bluetooth_devices)
            return device::bluetooth_section_from(live.device.bluetooth_devices());
        if (live.device.bluez)
            return device::bluetooth_section(*live.device.bluez);
        // With neither source the actions are built over an empty device list, so the null service
        // is not dereferenced above.
        return device::bluetooth_section_from(std::vector<os_actions::bluez::BluetoothDevice>{});
    },
};

} // namespace settings::registry
