#pragma once

// The words the page's choices show, taken back as the values they name.

#include <optional>
#include <string>
#include <string_view>

#include "mesh/relay_config.hpp"
#include "mesh/user_identity.hpp"

namespace settings::panes::device_mesh {

// "Personal device", "Always-on server", "Available while active".
std::optional<vesk_relay::DeviceRole> role_of_label(std::string_view text);
// "On demand", "Workspace state", "Full workspace copy".
std::optional<vesk_relay::ReplicationPolicy> policy_of_label(std::string_view text);
// "Lost", "Stolen", "Compromised"; anything else, and none, is a device
// retired.
vesk_user_identity::RevocationReason reason_of(const std::optional<std::string>& text);

} // namespace settings::panes::device_mesh
