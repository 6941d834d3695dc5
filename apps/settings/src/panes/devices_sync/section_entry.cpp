// The devices_sync section's pane and actions (see section_table.hpp).

#include "panes/devices_sync/devices_sync_pane.hpp"
#include "section_actions/personal/devices_agent_actions.hpp"
#include "section_live.hpp"
#include "section_table.hpp"

namespace settings::registry {

using namespace panes;
namespace personal = section_actions::personal;

// Neither lambda captures anything, so the entry holds no state and can be a compile-time
// constant; what the pane and the actions need arrives as arguments on each call.
constexpr SectionEntry devices_sync_entry{
    .pane = [](const PaneWiring& wiring) {
        return vesk_ui::boxed(DeviceMeshPane::new_pane(wiring.services)
                                  .with_command_cell(wiring.device_mesh_command)
                                  .with_status_cell(wiring.status));
    },
    .performs_commands = true,
    .actions = [](const SectionLive& live, const actions::SectionInputs&) {
        // `mesh_workspaces` is tested before it is called; when it is unset, the actions are built
        // from an empty workspace list.
        return personal::device_mesh_section(live.mesh_workspaces ? live.mesh_workspaces()
                                                                  : std::vector<personal::MeshWorkspace>{});
    },
};

} // namespace settings::registry
