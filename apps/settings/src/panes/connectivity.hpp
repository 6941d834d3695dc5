#pragma once

// The Connectivity and printing panes as the application builds them today.
// The Network and Bluetooth panes are the real ones (panes/network/,
// panes/bluetooth/).
// FIXME: the Printers pane's own work (queues and jobs, and performing its
// device-local commands) replaces its placeholder.

#include "panes/bluetooth/bluetooth_pane.hpp"
#include "panes/network/network_pane.hpp"
#include "panes/placeholder_pane.hpp"

namespace settings::panes {

class PrintersPane final : public DeviceLocalPane<PrintersPane> {
public:
    static PrintersPane new_pane(ServicesRef services);
    std::string_view type_name() const override { return "PrintersPane"; }

private:
    using DeviceLocalPane::DeviceLocalPane;
};

} // namespace settings::panes
