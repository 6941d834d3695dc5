#pragma once

// Each section's pane and section actions: the part of the section table
// that needs the panes and the section actions, one entry per section in
// section_table.cpp. The rest of a section (slug, title, group, the
// operations it performs, …) is its row in pane_id.cpp.

#include <memory>
#include <optional>

#include "operation_status.hpp"
#include "pane_id.hpp"
#include "vesk_actions/resource.hpp"
#include "vesk_ui/widget.hpp"

namespace os_actions {
struct Services;
}

namespace settings::actions {
struct SectionInputs;
}
namespace settings::panes::agent_models {
class SnapshotBoard;
}

namespace settings::account_probe {
class AccountProbe;
}

namespace settings {

struct SectionLive;

// The services and application cells a pane is built over.
struct PaneWiring {
    const os_actions::Services* services;
    const StatusCell& status;
    const CommandCell& device_local_command;
    const AccountsCommandCell& accounts_command;
    const DeviceMeshCommandCell& device_mesh_command;
    // The application's one account connection probe.
    std::shared_ptr<account_probe::AccountProbe> account_probe;
    // Where the Agent Models pane posts the snapshots it reads.
    std::shared_ptr<panes::agent_models::SnapshotBoard> model_snapshots = {};
};

// The section's pane, wired to the cells it reads and writes.
vesk_ui::WidgetBox build_section_pane(PaneId section, const PaneWiring& wiring);

// Whether the section's pane carries out the commands handed to it. A
// section still shown by its placeholder would leave a command unread.
bool section_performs_commands(PaneId section);

// The section's own resource in the action catalogue (its actions and item
// children, without the leading "open" action); none for a section without
// actions of its own.
std::optional<vesk_actions::Resource> section_actions_resource(PaneId section, const SectionLive& live,
                                                               const actions::SectionInputs& inputs);

} // namespace settings
