#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Absolute URLs with an authority, as endpoints and server addresses are
// typed: "scheme://[userinfo@]host[:port][/path][?query][#fragment]". A
// small reader instead of an HTTP library, so that checking an address does
// not load a network stack.
namespace vesk::url {

struct Url {
    std::string scheme;  // lower case
    std::string host;    // lower case; an IPv6 literal keeps its brackets
    std::optional<std::uint16_t> port;
    std::string rest;    // path, query and fragment as written ("" or starting with '/', '?' or '#')

    friend bool operator==(const Url&, const Url&) = default;
};

// None for anything else: no scheme or no "//", an empty or malformed host,
// a port past 65535, spaces, control or non-ASCII characters anywhere.
std::optional<Url> parse(std::string_view text);

// An https URL with a host.
bool is_https_endpoint(std::string_view text);

} // namespace vesk::url
