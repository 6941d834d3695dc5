/*
 * Turns the exact words of the page's choices into enum values by plain, case-sensitive
 * comparison. A role or policy word that matches nothing gives nullopt, so the caller can tell it
 * from a real choice, while a reason always gives a value.
 */
#include "panes/devices_sync/mesh_labels.hpp"

namespace settings::panes::device_mesh {

std::optional<vesk_relay::DeviceRole> role_of_label(std::string_view text)
{
    if (text == "Personal device")
        return vesk_relay::DeviceRole::Interactive;
    if (text == "Always-on server")
        return vesk_relay::DeviceRole::AlwaysOn;
    if (text == "Available while active")
        return vesk_relay::DeviceRole::Hybrid;
    return std::nullopt;
}

std::optional<vesk_relay::ReplicationPolicy> policy_of_label(std::string_view text)
{
    if (text == "On demand")
        return vesk_relay::ReplicationPolicy::OnDemand;
    if (text == "Workspace state")
        return vesk_relay::ReplicationPolicy::WorkspaceOnly;
    if (text == "Full workspace copy")
        return vesk_relay::ReplicationPolicy::Full;
    return std::nullopt;
}

vesk_user_identity::RevocationReason reason_of(const std::optional<std::string>& text)
{
    using R = vesk_user_identity::RevocationReason;
    if (text == "Lost")
        return R::Lost;
    if (text == "Stolen")
        return R::Stolen;
    if (text == "Compromised")
        return R::Compromised;
    // An empty optional compares unequal to each word above, so it ends here too.
    return R::Retired;
}

} // namespace settings::panes::device_mesh
