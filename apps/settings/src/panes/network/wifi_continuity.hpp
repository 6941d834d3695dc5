#pragma once

// What the Network pane asks of the desktop's Wi-Fi continuity service:
// whether the user's certified devices hold a sealed password for a
// network, sealing a password the user typed, and sharing a saved profile.
// The service decides, after checking the user's continuity opt-in, what
// it shares; the pane only shows its replies.

#include <cstdint>
#include <functional>
#include <string>
#include <variant>

#include "base/result.hpp"
#include "base/secret_string.hpp"

namespace settings::panes::wifi_continuity {

// Security mode of a shareable network: 0 WPA personal, 1 WPA3 personal.
struct LookUp {
    std::string ssid;
    std::uint8_t mode = 0;
};
struct Seal {
    std::string ssid;
    vesk::SecretString password;
    std::uint8_t mode = 0;
};
struct ShareProfile {
    std::string uuid;
};
using Request = std::variant<LookUp, Seal, ShareProfile>;

struct SealedPassword {
    vesk::SecretString password;
};
struct NoSealedPassword {};
struct Sealed {
    std::string text;
};
struct Refused {
    std::string reason;
};
using Reply = std::variant<SealedPassword, NoSealedPassword, Sealed, Refused>;

// Called on worker threads only; shared between them.
using Command = std::function<vesk::Result<Reply>(const Request&)>;

// The service as this device offers it today. FIXME: the desktop's own
// continuity service (sealing for the user's certified devices) replaces
// this; until then nothing leaves the device: every request is refused,
// naming the opt-in when the user has not given it.
Command local_command();

// The refusal the local service gives, for the opt-in as stored in the
// "continuity" section of the preference document.
Refused local_refusal(bool continuity_enabled, bool wifi_settings_enabled);

} // namespace settings::panes::wifi_continuity
