#pragma once

// The Connectivity and printing panes as the application builds them today.
// The Network, Bluetooth and Printers panes are the real ones (panes/network/,
// panes/bluetooth/, panes/printers/); this header gathers them.

#include "panes/bluetooth/bluetooth_pane.hpp"
#include "panes/network/network_pane.hpp"
#include "panes/printers/printers_pane.hpp"
