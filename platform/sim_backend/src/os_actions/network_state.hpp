#pragma once

// Shared reading of the machine's network section by the network and modem
// services. Private to this library.

#include <optional>
#include <string>

#include "base/result.hpp"
#include "sim/state_json.hpp"

namespace os_actions::network::detail {

using sim::Json;

inline constexpr std::string_view no_service = "NetworkManager is not running";

vesk::Result<const Json*> section(const Json& state);
vesk::Result<Json*> section(Json& state);

// The Wi-Fi network in use, when Wi-Fi is on and joined.
const Json* active_wifi(const Json& net);
// The wired link when it is enabled and has a carrier.
const Json* active_wired(const Json& net);
// The best connectivity over the active links (0 to 4).
std::uint8_t connectivity(const Json& net);

bool valid_ipv4(std::string_view text);
// "a.b.c.d" or "a.b.c.d/prefix".
bool valid_ipv4_with_prefix(std::string_view text);

} // namespace os_actions::network::detail
