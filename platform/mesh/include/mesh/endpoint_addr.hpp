#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/json/codec.hpp"
#include "base/result.hpp"
#include "mesh/ed25519.hpp"

// Endpoint addresses: how one device of the mesh can be reached.
//
// JSON form: {"id": <endpoint id text>, "addrs": [<transport address>...]};
// unknown members are ignored and repeated addresses collapse into one. A
// transport address is {"Relay": <URL>}, {"Ip": "a.b.c.d:port" or
// "[v6]:port"} or {"Custom": {"id": <u64>, "data": {"Inline": {"size": <u8>,
// "data": [30 bytes]}} or {"Heap": [bytes]}}}.
namespace vesk_endpoint {

// An endpoint's public key. Text form: 64 hexadecimal digits (written in
// lower case); the key must decode as an Ed25519 point.
struct EndpointId {
    vesk_user_identity::PublicKey key{};

    static vesk::Result<EndpointId> parse(std::string_view text);
    std::string to_string() const;
    auto operator<=>(const EndpointId&) const = default;
};

struct RelayUrl {
    std::string url;
    // Accepts "scheme://host[:port][/path]" with a scheme of letters, digits,
    // "+", "-", "." and a host without white space or control characters.
    static vesk::Result<RelayUrl> parse(std::string_view text);
    auto operator<=>(const RelayUrl&) const = default;
};

struct SocketAddr {
    std::string text; // the canonical form, "a.b.c.d:port" or "[v6]:port"
    static vesk::Result<SocketAddr> parse(std::string_view text);
    auto operator<=>(const SocketAddr&) const = default;
};

struct InlineData {
    std::uint8_t size = 0;
    std::array<std::uint8_t, 30> data{};
    auto operator<=>(const InlineData&) const = default;
};

struct CustomData {
    std::variant<InlineData, std::vector<std::uint8_t>> value; // Inline | Heap
    auto operator<=>(const CustomData&) const = default;
};

struct CustomAddr {
    std::uint64_t id = 0;
    CustomData data;
    auto operator<=>(const CustomAddr&) const = default;
};

struct TransportAddr {
    std::variant<RelayUrl, SocketAddr, CustomAddr> value; // Relay | Ip | Custom
    auto operator<=>(const TransportAddr&) const = default;
};

struct EndpointAddr {
    EndpointId id;
    std::set<TransportAddr> addrs;
    friend bool operator==(const EndpointAddr&, const EndpointAddr&) = default;
};

} // namespace vesk_endpoint

namespace vesk::json {

template <>
struct Codec<std::array<std::uint8_t, 30>> {
    static Value write(const std::array<std::uint8_t, 30>& bytes);
    static Status read(const Value& v, std::array<std::uint8_t, 30>& out);
};
template <>
struct Codec<vesk_endpoint::EndpointId> {
    static Value write(const vesk_endpoint::EndpointId& id);
    static Status read(const Value& v, vesk_endpoint::EndpointId& out);
};
template <>
struct Codec<vesk_endpoint::RelayUrl> {
    static Value write(const vesk_endpoint::RelayUrl& url);
    static Status read(const Value& v, vesk_endpoint::RelayUrl& out);
};
template <>
struct Codec<vesk_endpoint::SocketAddr> {
    static Value write(const vesk_endpoint::SocketAddr& addr);
    static Status read(const Value& v, vesk_endpoint::SocketAddr& out);
};
template <>
struct Codec<std::set<vesk_endpoint::TransportAddr>> {
    static Value write(const std::set<vesk_endpoint::TransportAddr>& addrs);
    static Status read(const Value& v, std::set<vesk_endpoint::TransportAddr>& out);
};

} // namespace vesk::json

namespace vesk_endpoint {

constexpr auto describe_json(vesk::json::Tag<InlineData>)
{
    using namespace vesk::json;
    return record<InlineData>("Inline", field("size", &InlineData::size), field("data", &InlineData::data));
}

constexpr auto describe_json(vesk::json::Tag<CustomData>)
{
    using namespace vesk::json;
    return external_enum("CustomData", &CustomData::value, newtype_variant<InlineData>("Inline"),
        newtype_variant<std::vector<std::uint8_t>>("Heap"));
}

constexpr auto describe_json(vesk::json::Tag<CustomAddr>)
{
    using namespace vesk::json;
    return record<CustomAddr>("Custom", field("id", &CustomAddr::id), field("data", &CustomAddr::data));
}

constexpr auto describe_json(vesk::json::Tag<TransportAddr>)
{
    using namespace vesk::json;
    return external_enum("TransportAddr", &TransportAddr::value, newtype_variant<RelayUrl>("Relay"),
        newtype_variant<SocketAddr>("Ip"), newtype_variant<CustomAddr>("Custom"));
}

constexpr auto describe_json(vesk::json::Tag<EndpointAddr>)
{
    using namespace vesk::json;
    return record<EndpointAddr>("EndpointAddr", field("id", &EndpointAddr::id), field("addrs", &EndpointAddr::addrs));
}

} // namespace vesk_endpoint
