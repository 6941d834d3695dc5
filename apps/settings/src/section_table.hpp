#pragma once

// Each section's pane and section actions: what needs the panes and the
// section actions. Each section defines its entry, `registry::<name>_entry`,
// in panes/<name>/section_entry.cpp; the registry list (section_list.hpp)
// puts them in order. The rest of a section (slug, title, group, the
// operations it performs, …) is its row (section_row.hpp).

#include <memory>
#include <optional>

#include "operation_status.hpp"
#include "pane_id.hpp"
#include "section_list.hpp"
#include "vesk_actions/resource.hpp"
#include "vesk_ui/widget.hpp"
#include "vesk_ui/widgets/base.hpp"

namespace os_actions {
struct Services;
}

namespace settings::actions {
struct SectionInputs;
}
namespace settings::areas::agent_models {
class SnapshotBoard;
}

namespace settings::account_probe {
class AccountProbe;
}
namespace settings::panes::time_date {
class ShownTimeDate;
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
    std::shared_ptr<areas::agent_models::SnapshotBoard> model_snapshots = {};
    // What Time & Date last read, for its page built again after a change.
    std::shared_ptr<panes::time_date::ShownTimeDate> time_date_shown = {};
};

namespace registry {

struct SectionEntry {
    // The pane, wired to the cells it reads and writes.
    vesk_ui::WidgetBox (*pane)(const PaneWiring&);
    // The pane reads the device-local command cell and publishes the
    // outcome. A section still shown by a placeholder would leave a command
    // unread.
    bool performs_commands;
    // The section's own resource in the action catalogue (its actions and
    // item children, without the leading "open" action), reading live
    // state only when asked.
    vesk_actions::Resource (*actions)(const SectionLive&, const actions::SectionInputs&);
};

#define VESK_SETTINGS_SECTION_ENTRY(name) extern const SectionEntry name##_entry;
VESK_SETTINGS_SECTIONS(VESK_SETTINGS_SECTION_ENTRY)
#undef VESK_SETTINGS_SECTION_ENTRY

// A pane handed the device-local command cell and the status cell.
template <typename Pane>
vesk_ui::WidgetBox commanded(const PaneWiring& wiring)
{
    return vesk_ui::boxed(Pane::new_pane(wiring.services)
                              .with_command_cell(wiring.device_local_command)
                              .with_status_cell(wiring.status));
}

// A pane that takes no cells.
template <typename Pane>
vesk_ui::WidgetBox plain(const PaneWiring& wiring)
{
    return Pane::new_boxed(wiring.services);
}

} // namespace registry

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
