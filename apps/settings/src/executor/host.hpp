#pragma once

// What the operation executor needs of the application object that owns it:
// the shared cells it publishes into, and the few things only the
// application can do (select a section, rebuild, reload the account list).
// Taken as an interface so the executor can run against a test double.

#include "operation_status.hpp"
#include "pane_id.hpp"

namespace settings::executor {

// Handles of the application's cells; copies share the cells.
struct ExecutorCells {
    StatusCell status{OperationStatus::idle()};
    CommandCell device_local_command{DeviceLocalCommand::none()};
    AccountsCommandCell accounts_command{AccountsPaneCommand::none()};
    DeviceMeshCommandCell device_mesh_command{std::nullopt};
};

class ExecutorHost {
public:
    virtual ~ExecutorHost() = default;

    // SettingsApp::select_pane.
    virtual void select_pane(PaneId section) = 0;
    // What an `open` asks: the section shown, its pane read afresh when it
    // is the one on screen already.
    virtual void open_pane(PaneId section) { select_pane(section); }
    // SettingsApp::rebuild: a new sidebar and a new pane.
    virtual void rebuild() = 0;
    // SettingsApp::reload_accounts.
    virtual void reload_accounts() = 0;
    // Sets the application's structure-dirty flag.
    virtual void mark_structure_dirty() = 0;
    // Whether the section's pane takes device-local commands today. A
    // section still shown by its placeholder would leave a command unread.
    virtual bool pane_performs_commands(PaneId section) const = 0;
};

} // namespace settings::executor
