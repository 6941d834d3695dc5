#pragma once

// The Connectivity and printing panes as the application builds them today.
// The Bluetooth pane is the real one (panes/bluetooth/).
// FIXME: the Network and Printers panes' own work (Wi-Fi and wired
// connections, VPN, queues and jobs, and performing their device-local
// commands) replaces these placeholders.

#include "panes/bluetooth/bluetooth_pane.hpp"
#include "panes/placeholder_pane.hpp"

namespace settings::panes {

class NetworkPane final : public DeviceLocalPane<NetworkPane> {
public:
    static NetworkPane new_pane(ServicesRef services);
    std::string_view type_name() const override { return "NetworkPane"; }

private:
    using DeviceLocalPane::DeviceLocalPane;
};

class PrintersPane final : public DeviceLocalPane<PrintersPane> {
public:
    static PrintersPane new_pane(ServicesRef services);
    std::string_view type_name() const override { return "PrintersPane"; }

private:
    using DeviceLocalPane::DeviceLocalPane;
};

} // namespace settings::panes
