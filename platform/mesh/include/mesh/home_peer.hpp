#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/json/codec.hpp"
#include "mesh/endpoint_addr.hpp"
#include "mesh/user_identity.hpp"

// A registered home peer ("home-peers.json" under the identity root holds an
// array of these). Members are refused when unknown or given twice; the
// record may also be an array of its eight values in order. An absent
// "schema_version" reads as 1.
namespace vesk_relay::home_peer {

struct HomePeerRegistration {
    std::uint16_t schema_version = 1;
    std::string device_node_id;
    std::string relay_service_node_id;
    std::optional<vesk_endpoint::EndpointAddr> relay_endpoint;
    std::string label;
    std::string user_public_key;
    std::optional<vesk_user_identity::DeviceCert> device_cert;
    std::vector<std::uint64_t> relay_workspace_ids;
    friend bool operator==(const HomePeerRegistration&, const HomePeerRegistration&) = default;
};

} // namespace vesk_relay::home_peer

namespace vesk::json {

template <>
struct Codec<vesk_relay::home_peer::HomePeerRegistration> {
    static Value write(const vesk_relay::home_peer::HomePeerRegistration& registration);
    static Status read(const Value& v, vesk_relay::home_peer::HomePeerRegistration& out);
};

} // namespace vesk::json
