// The devices_sync section's pane and actions (see section_table.hpp).

#include "panes/devices_sync/devices_sync_pane.hpp"
#include "panes/devices_sync/workspaces.hpp"
#include "section_actions/personal/devices_agent_actions.hpp"
#include "section_live.hpp"
#include "section_table.hpp"

namespace settings::registry {

using namespace panes;
namespace personal = section_actions::personal;

constexpr SectionEntry devices_sync_entry{
    .pane = [](const PaneWiring& wiring) {
        return vesk_ui::boxed(DeviceMeshPane::new_pane(wiring.services)
                                  .with_command_cell(wiring.device_mesh_command)
                                  .with_status_cell(wiring.status));
    },
    .performs_commands = true,
    .actions = [](const SectionLive&, const actions::SectionInputs&) {
        std::vector<personal::MeshWorkspace> workspaces;
        for (auto& entry : panes::device_mesh::load_workspaces(vesk_relay::RelayConfig::defaults()))
            workspaces.push_back({entry.id, std::move(entry.name)});
        return personal::device_mesh_section(workspaces);
    },
};

} // namespace settings::registry
