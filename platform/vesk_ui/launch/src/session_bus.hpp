#pragma once

// Keeps the desktop's session bus from being started on the program's
// behalf. With DBUS_SESSION_BUS_ADDRESS unset, the D-Bus library the window
// system's layer loads "autolaunches" a bus of its own, which outlives the
// program. Sets the address to the session's bus under XDG_RUNTIME_DIR when
// there is one, else to an address where no bus answers, so every D-Bus
// user in the process finds the session's bus or none. An address already
// set is left alone. Call before any thread starts (it sets the environment).
namespace vesk_ui::launch {

void keep_session_bus_from_autolaunching();

} // namespace vesk_ui::launch
