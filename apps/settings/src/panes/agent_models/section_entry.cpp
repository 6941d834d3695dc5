// The agent_models section's pane and actions (see section_table.hpp).

#include "agent/provider_config.hpp"
#include "panes/agent_models/agent_models_pane.hpp"
#include "panes/agent_models/catalogue_snapshot.hpp"
#include "areas/agent_models/snapshot_board.hpp"
#include "section_actions/personal/devices_agent_actions.hpp"
#include "section_live.hpp"
#include "section_table.hpp"

namespace settings::registry {

using namespace panes;
namespace personal = section_actions::personal;

// Ties the section to its pane and its catalogue actions. The initializers must follow the order
// in which SectionEntry declares its members, as C++ requires. The actions callback dereferences
// live.model_snapshots without a check, so it has to be set before the callback runs.
constexpr SectionEntry agent_models_entry{
    .pane = [](const PaneWiring& wiring) {
        // The command and status cells come from the same wiring as the services, and are attached
        // before the finished pane is boxed.
        return vesk_ui::boxed(AgentModelsPane::new_pane(wiring.services, wiring.model_snapshots)
                                  .with_command_cell(wiring.device_local_command)
                                  .with_status_cell(wiring.status));
    },
    .performs_commands = true,
    .actions = [](const SectionLive& live, const actions::SectionInputs&) {
        // The last answer, never a wait for the manager (see SnapshotBoard).
        return personal::agent_models_section(live.provider_config(),
                                              agent_models::catalogue_snapshot(live.model_snapshots->latest()));
    },
};

} // namespace settings::registry
