/*
 * Converts home peer registrations to and from JSON by way of a private wire form. Reading fills
 * the wire form first, supplies the missing version, then moves the members into the public
 * record. Writing copies the record into the same form, so one description sets the member names
 * for both directions.
 */
#include "mesh/home_peer.hpp"

namespace vesk_relay::home_peer {

namespace {

// The schema version is optional on the wire but has the default 1, which
// the generic reader (it resets absent members to zero) cannot give; the
// record is read through this form and converted.
struct WireRegistration {
    // Being optional, this keeps an absent version apart from an explicit 0.
    std::optional<std::uint16_t> schema_version;
    std::string device_node_id;
    std::string relay_service_node_id;
    std::optional<vesk_endpoint::EndpointAddr> relay_endpoint;
    std::string label;
    std::string user_public_key;
    std::optional<vesk_user_identity::DeviceCert> device_cert;
    std::vector<std::uint64_t> relay_workspace_ids;
};

constexpr auto describe_json(vesk::json::Tag<WireRegistration>)
{
    using namespace vesk::json;
    using W = WireRegistration;
    // These strings are the stored member names, so renaming one breaks the reading of existing
    // records. Unknown members are refused rather than ignored.
    return record<W>("HomePeerRegistration", field("schema_version", &W::schema_version),
        field("device_node_id", &W::device_node_id), field("relay_service_node_id", &W::relay_service_node_id),
        field("relay_endpoint", &W::relay_endpoint), field("label", &W::label),
        field("user_public_key", &W::user_public_key), field("device_cert", &W::device_cert),
        field("relay_workspace_ids", &W::relay_workspace_ids))
        .refusing_unknown();
}

} // namespace

} // namespace vesk_relay::home_peer

namespace vesk::json {

using vesk_relay::home_peer::HomePeerRegistration;
using vesk_relay::home_peer::WireRegistration;

Value Codec<HomePeerRegistration>::write(const HomePeerRegistration& r)
{
    // The members are matched by position. Several neighbours are strings, so a changed order in
    // either struct could compile and still swap values.
    WireRegistration wire{r.schema_version, r.device_node_id, r.relay_service_node_id, r.relay_endpoint, r.label,
        r.user_public_key, r.device_cert, r.relay_workspace_ids};
    return to_json(wire);
}

Status Codec<HomePeerRegistration>::read(const Value& v, HomePeerRegistration& out)
{
    WireRegistration wire;
    VESK_TRY_VOID(Codec<WireRegistration>::read(v, wire));
    // An absent version becomes 1, while a written 0 stays 0. The output is replaced only once the
    // whole wire form has been read.
    out = HomePeerRegistration{wire.schema_version.value_or(1), std::move(wire.device_node_id),
        std::move(wire.relay_service_node_id), std::move(wire.relay_endpoint), std::move(wire.label),
        std::move(wire.user_public_key), std::move(wire.device_cert), std::move(wire.relay_workspace_ids)};
    return {};
}

} // namespace vesk::json
