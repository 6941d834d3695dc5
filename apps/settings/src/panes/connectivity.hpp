#pragma once

// The Connectivity and printing panes as the application builds them today.
// The Bluetooth and Printers panes are the real ones (panes/bluetooth/,
// panes/printers/).
// FIXME: the Network pane's own work (Wi-Fi and wired connections, VPN, and
// performing its device-local commands) replaces this placeholder.

#include "panes/bluetooth/bluetooth_pane.hpp"
#include "panes/placeholder_pane.hpp"
#include "panes/printers/printers_pane.hpp"

namespace settings::panes {

class NetworkPane final : public DeviceLocalPane<NetworkPane> {
public:
    static NetworkPane new_pane(ServicesRef services);
    std::string_view type_name() const override { return "NetworkPane"; }

private:
    using DeviceLocalPane::DeviceLocalPane;
};

} // namespace settings::panes
