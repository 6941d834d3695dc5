// The constructors and cell builders of the placeholder panes.
#include "panes/accounts.hpp"
#include "panes/connectivity.hpp"
#include "panes/devices.hpp"
#include "panes/live_state.hpp"
#include "panes/system.hpp"

namespace settings::panes {

// The services are not used: the pane starts from its section and the current accounts line,
// without a command cell.
AccountsPane AccountsPane::new_pane(ServicesRef)
{
    return AccountsPane(sections::external_accounts, live::accounts_line());
}

// Callable on a temporary or moved pane only. It returns by value, so a chain of these calls
// leaves no reference to a dead temporary.
AccountsPane AccountsPane::with_command_cell(AccountsCommandCell cell) &&
{
    command_ = std::move(cell);
    return std::move(*this);
}

DeviceMeshPane DeviceMeshPane::new_pane(ServicesRef) { return DeviceMeshPane(sections::devices_sync, std::nullopt); }

DeviceMeshPane DeviceMeshPane::with_command_cell(DeviceMeshCommandCell cell) &&
{
    command_ = std::move(cell);
    return std::move(*this);
}

// Works like with_command_cell, but hands the cell to attach_status_cell.
DeviceMeshPane DeviceMeshPane::with_status_cell(StatusCell cell) &&
{
    attach_status_cell(std::move(cell));
    return std::move(*this);
}

} // namespace settings::panes
