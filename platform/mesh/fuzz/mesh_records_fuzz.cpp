// Feeds arbitrary bytes to every reader of outside input in the mesh
// libraries: the relay TOML file and the JSON records of the fleet, the
// home-peer list and the workspace access record.
#include "base/json/codec.hpp"
#include "mesh/collab_types.hpp"
#include "mesh/home_peer.hpp"
#include "mesh/relay_config.hpp"
#include "mesh/user_identity.hpp"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view text(reinterpret_cast<const char*>(data), size);
    (void)vesk_relay::RelayConfig::parse(text);
    (void)vesk::json::decode<std::vector<vesk_relay::home_peer::HomePeerRegistration>>(text);
    (void)vesk::json::decode<collab_types::TreeView>(text);
    if (auto cert = vesk::json::decode<vesk_user_identity::DeviceCert>(text))
        (void)vesk_user_identity::cert::verify_device_cert(*cert);
    if (auto entry = vesk::json::decode<vesk_user_identity::RevocationEntry>(text))
        (void)vesk_user_identity::revocation::verify_revocation_entry(*entry);
    (void)vesk_relay::room_workspace_id(text);
    (void)vesk_relay::home_peer::valid_home_peer_label(text);
    return 0;
}
