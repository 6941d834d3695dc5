#pragma once

// What the Network pane asks of the desktop's Wi-Fi continuity service:
// whether the user's certified devices hold a sealed password for a
// network, sealing a password the user typed, and sharing a saved profile.
// The service decides, after checking the user's Continuity opt-in, what
// it shares; the pane only shows its replies.

#include <memory>

#include "collaboration/wifi_continuity.hpp"

namespace os_actions::network {
class Network;
}

namespace settings::panes::wifi_continuity {

using vesk_ui::collaboration::LookUp;
using vesk_ui::collaboration::NoSealedPassword;
using vesk_ui::collaboration::Refused;
using vesk_ui::collaboration::Reply;
using vesk_ui::collaboration::Request;
using vesk_ui::collaboration::Seal;
using vesk_ui::collaboration::Sealed;
using vesk_ui::collaboration::SealedPassword;
using vesk_ui::collaboration::ShareProfile;

// Called on worker threads only; shared between them.
using Command = vesk_ui::collaboration::WifiContinuityCommand;

// The desktop's service, naming saved profiles through `network`.
Command desktop_command(std::shared_ptr<os_actions::network::Network> network);

} // namespace settings::panes::wifi_continuity
