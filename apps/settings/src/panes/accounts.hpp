#pragma once

// The Device mesh pane as the application builds it today (the External
// Accounts pane is in panes/accounts/).
// FIXME: the Devices & Sync pane (workspaces, roles, performing its
// commands) replaces this placeholder.

#include "panes/placeholder_pane.hpp"

namespace settings::panes {

class DeviceMeshPane final : public PlaceholderPane {
public:
    static DeviceMeshPane new_pane(ServicesRef services);
    DeviceMeshPane with_command_cell(DeviceMeshCommandCell cell) &&;
    DeviceMeshPane with_status_cell(StatusCell cell) &&;
    const std::optional<DeviceMeshCommandCell>& mesh_command_cell() const { return command_; }
    std::string_view type_name() const override { return "DeviceMeshPane"; }

private:
    using PlaceholderPane::PlaceholderPane;
    std::optional<DeviceMeshCommandCell> command_;
};

} // namespace settings::panes
