// The mouse_keyboard section's pane and actions (see section_table.hpp).

#include "panes/mouse_keyboard/mouse_keyboard_pane.hpp"
#include "section_actions/device/input_time_actions.hpp"
#include "section_live.hpp"
#include "section_table.hpp"

namespace settings::registry {

using namespace panes;
namespace device = section_actions::device;

constexpr SectionEntry mouse_keyboard_entry{
    .pane = [](const PaneWiring& wiring) {
        // The status cell is attached while the pane still has its concrete type, before boxed
        // turns it into a general widget.
        return vesk_ui::boxed(MouseKeyboardPane::new_pane(wiring.services).with_status_cell(wiring.status));
    },
    .performs_commands = false,
    .actions = [](const SectionLive& live, const actions::SectionInputs& inputs) {
        // The layout lister may be unset. It is tested before the call, and without it
        // input_section gets an empty list, so the section's actions are still built.
        return device::input_section(inputs.form, inputs.preferences,
                                     live.device.installed_layouts ? live.device.installed_layouts()
                                                                   : std::vector<device::InstalledLayout>{});
    },
};

} // namespace settings::registry
