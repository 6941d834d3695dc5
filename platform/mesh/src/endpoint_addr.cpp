/*
 * Parses endpoint ids, relay URLs and socket addresses from text and maps them to and from JSON.
 * The three text types share one reader, which calls the type's own parse, so JSON input meets the
 * same checks as direct input and reports the same messages. Ids and socket addresses come out in
 * one normal spelling, while a relay URL keeps the text it was given. Byte arrays and address sets
 * have their own codecs because they are stored as JSON arrays.
 */
#include "mesh/endpoint_addr.hpp"

#include <algorithm>
#include <arpa/inet.h>
#include <cctype>
#include <charconv>
#include <fmt/format.h>

namespace vesk_endpoint {

vesk::Result<EndpointId> EndpointId::parse(std::string_view text)
{
    // The exact length has to be settled first, since the loop below reads 32 pairs without
    // further bounds checks.
    if (text.size() != 64)
        return vesk::fail(fmt::format("invalid endpoint id: expected 64 hexadecimal digits, got {} characters", text.size()));
    EndpointId id;
    for (std::size_t i = 0; i < 32; ++i) {
        unsigned value = 0;
        // Each pair of digits gives one byte, so "a7" becomes 167. The end pointer matters as well
        // as the error code: "1g" parses as 1 without error but stops after one character. Upper
        // and lower case are both accepted, and to_string writes lower case.
        auto [end, ec] = std::from_chars(text.data() + 2 * i, text.data() + 2 * i + 2, value, 16);
        if (ec != std::errc() || end != text.data() + 2 * i + 2)
            return vesk::fail("invalid endpoint id: it holds a character that is not a hexadecimal digit");
        id.key[i] = static_cast<std::uint8_t>(value);
    }
    if (!vesk_user_identity::is_valid_public_key(id.key))
        return vesk::fail("invalid endpoint id: the key is not a valid Ed25519 public key");
    return id;
}

std::string EndpointId::to_string() const
{
    std::string out;
    // The two-digit width keeps leading zeros, so byte 10 is written "0a" and the result has the
    // 64 digits that parse requires.
    for (auto b : key)
        out += fmt::format("{:02x}", b);
    return out;
}

vesk::Result<RelayUrl> RelayUrl::parse(std::string_view text)
{
    auto separator = text.find("://");
    // Refusing a separator at position 0 also guarantees that scheme.front() below has a character
    // to read.
    if (separator == std::string_view::npos || separator == 0)
        return vesk::fail(fmt::format("invalid relay URL \"{}\": no scheme", text));
    auto scheme = text.substr(0, separator);
    if (!std::isalpha(static_cast<unsigned char>(scheme.front()))
        || !std::all_of(scheme.begin(), scheme.end(), [](unsigned char c) { return std::isalnum(c) || c == '+' || c == '-' || c == '.'; }))
        return vesk::fail(fmt::format("invalid relay URL \"{}\": bad scheme", text));
    auto rest = text.substr(separator + 3);
    auto host = rest.substr(0, rest.find_first_of("/?#"));
    if (auto at = host.rfind('@'); at != std::string_view::npos)
        host = host.substr(at + 1);
    if (host.empty() || host.front() == ':')
        return vesk::fail(fmt::format("invalid relay URL \"{}\": no host", text));
    // The whole text is scanned, not just the host, because all of it is stored unchanged.
    if (std::any_of(text.begin(), text.end(), [](unsigned char c) { return c <= 0x20 || c == 0x7f; }))
        return vesk::fail(fmt::format("invalid relay URL \"{}\": it holds white space or control characters", text));
    return RelayUrl{std::string(text)};
}

vesk::Result<SocketAddr> SocketAddr::parse(std::string_view text)
{
    auto bad = [&] { return vesk::fail(fmt::format("invalid socket address \"{}\"", text)); };
    // The last colon divides host from port, so "[::1]:443" gives "[::1]" and "443". An
    // unbracketed "::1" splits into ":" and "1" and then fails as an IPv4 host.
    auto colon = text.rfind(':');
    if (colon == std::string_view::npos)
        return bad();
    auto host = text.substr(0, colon);
    auto port_text = text.substr(colon + 1);
    unsigned port = 0;
    auto [end, ec] = std::from_chars(port_text.data(), port_text.data() + port_text.size(), port);
    // A number too large for unsigned sets the error code, whereas 65536 parses and is caught by
    // the range test. Port 0 is accepted.
    if (port_text.empty() || ec != std::errc() || end != port_text.data() + port_text.size() || port > 65535)
        return bad();
    char buffer[INET6_ADDRSTRLEN];
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
        std::string inner(host.substr(1, host.size() - 2));
        in6_addr address{};
        if (inet_pton(AF_INET6, inner.c_str(), &address) != 1)
            return bad();
        // Writing the parsed address back gives equal addresses one spelling:
        // "[0:0:0:0:0:0:0:1]:080" becomes "[::1]:80".
        inet_ntop(AF_INET6, &address, buffer, sizeof buffer);
        return SocketAddr{fmt::format("[{}]:{}", buffer, port)};
    }
    std::string plain(host);
    in_addr address{};
    if (inet_pton(AF_INET, plain.c_str(), &address) != 1)
        return bad();
    inet_ntop(AF_INET, &address, buffer, sizeof buffer);
    return SocketAddr{fmt::format("{}:{}", buffer, port)};
}

} // namespace vesk_endpoint

namespace vesk::json {

using namespace vesk_endpoint;

namespace {

// T must offer a static parse that returns a result with an error text. The output is assigned
// only after parsing succeeds.
template <typename T>
Status read_text(const Value& v, T& out)
{
    const std::string* text = v.if_string();
    if (!text)
        return detail::invalid_type(v, "a string");
    auto parsed = T::parse(*text);
    if (!parsed)
        return detail::error_at(v.end(), parsed.error().text);
    out = std::move(*parsed);
    return {};
}

} // namespace

Value Codec<std::array<std::uint8_t, 30>>::write(const std::array<std::uint8_t, 30>& bytes)
{
    Array items;
    for (auto b : bytes)
        items.push_back(Value(b));
    return Value(std::move(items));
}

Status Codec<std::array<std::uint8_t, 30>>::read(const Value& v, std::array<std::uint8_t, 30>& out)
{
    const Array* items = v.if_array();
    if (!items)
        return detail::invalid_type(v, "an array of 30 bytes");
    if (items->size() != 30)
        return detail::invalid_length(v.end(), items->size(), "inline data", 30);
    // Bytes go straight into the output, so a bad element leaves the earlier ones already
    // replaced.
    for (std::size_t i = 0; i < 30; ++i)
        VESK_TRY_VOID(Codec<std::uint8_t>::read((*items)[i], out[i]));
    return {};
}

Value Codec<EndpointId>::write(const EndpointId& id) { return Value(id.to_string()); }
Status Codec<EndpointId>::read(const Value& v, EndpointId& out) { return read_text(v, out); }
Value Codec<RelayUrl>::write(const RelayUrl& url) { return Value(url.url); }
Status Codec<RelayUrl>::read(const Value& v, RelayUrl& out) { return read_text(v, out); }
Value Codec<SocketAddr>::write(const SocketAddr& addr) { return Value(addr.text); }
Status Codec<SocketAddr>::read(const Value& v, SocketAddr& out) { return read_text(v, out); }

Value Codec<std::set<TransportAddr>>::write(const std::set<TransportAddr>& addrs)
{
    Array items;
    for (const auto& addr : addrs)
        items.push_back(to_json(addr));
    return Value(std::move(items));
}

// Repeated addresses collapse into one here, and the output stays untouched if any element fails
// to read.
Status Codec<std::set<TransportAddr>>::read(const Value& v, std::set<TransportAddr>& out)
{
    std::vector<TransportAddr> items;
    VESK_TRY_VOID(Codec<std::vector<TransportAddr>>::read(v, items));
    out = std::set<TransportAddr>(items.begin(), items.end());
    return {};
}

} // namespace vesk::json
