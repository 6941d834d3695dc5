#include "base/url.hpp"

#include <algorithm>
#include <cctype>

namespace vesk::url {

namespace {

bool printable_ascii(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) {
        // A plain char may be negative, so bytes from 0x80 up are compared as unsigned. Space and
        // DEL fall outside the range.
        auto byte = static_cast<unsigned char>(c);
        return byte > 0x20 && byte < 0x7f;
    });
}

std::string lower(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

bool valid_scheme(std::string_view scheme)
{
    if (scheme.empty() || !std::isalpha(static_cast<unsigned char>(scheme.front())))
        return false;
    return std::all_of(scheme.begin(), scheme.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
    });
}

bool valid_name(std::string_view host)
{
    return !host.empty() && std::all_of(host.begin(), host.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' || c == '_';
    });
}

// Checks the alphabet and that a colon is present, not the number or length of the groups.
bool valid_ipv6_literal(std::string_view inside)
{
    return inside.find(':') != std::string_view::npos && std::all_of(inside.begin(), inside.end(), [](char c) {
        return std::isxdigit(static_cast<unsigned char>(c)) || c == ':' || c == '.';
    });
}

// The outer optional says whether the text is acceptable, the inner one whether a port was given.
// "443" gives 443, an empty text gives an empty inner value, and "70000" gives an empty outer one.
std::optional<std::optional<std::uint16_t>> port_of(std::string_view digits)
{
    if (digits.empty())
        return std::optional<std::uint16_t>();
    // At most five digits keeps the sum at 99999 or below, so it cannot overflow before the range
    // check.
    if (digits.size() > 5 || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    unsigned value = 0;
    for (char c : digits)
        value = value * 10 + static_cast<unsigned>(c - '0');
    if (value > 65535)
        return std::nullopt;
    return std::optional<std::uint16_t>(static_cast<std::uint16_t>(value));
}

} // namespace

std::optional<Url> parse(std::string_view text)
{
    if (!printable_ascii(text))
        return std::nullopt;
    auto colon = text.find(':');
    if (colon == std::string_view::npos || !valid_scheme(text.substr(0, colon)))
        return std::nullopt;
    Url out;
    out.scheme = lower(text.substr(0, colon));
    auto after = text.substr(colon + 1);
    if (!after.starts_with("//"))
        return std::nullopt;
    after.remove_prefix(2);
    // When nothing is found the position is npos, the largest size, and min turns it into the full
    // length.
    auto authority_end = std::min(after.find_first_of("/?#"), after.size());
    auto authority = after.substr(0, authority_end);
    out.rest = std::string(after.substr(authority_end));
    // The last @ ends the user information, so "a@b@host" leaves "host".
    if (auto at = authority.rfind('@'); at != std::string_view::npos)
        authority.remove_prefix(at + 1);

    std::string_view host;
    std::string_view port;
    if (authority.starts_with('[')) {
        auto close = authority.find(']');
        if (close == std::string_view::npos || !valid_ipv6_literal(authority.substr(1, close - 1)))
            return std::nullopt;
        // The brackets stay part of the host, which keeps its colons apart from the one before a
        // port.
        host = authority.substr(0, close + 1);
        auto tail = authority.substr(close + 1);
        if (!tail.empty() && !tail.starts_with(':'))
            return std::nullopt;
        if (!tail.empty())
            port = tail.substr(1);
    } else {
        auto port_colon = authority.find(':');
        // Without a colon the count is npos and the whole authority becomes the host.
        host = authority.substr(0, port_colon);
        if (port_colon != std::string_view::npos)
            port = authority.substr(port_colon + 1);
        if (!valid_name(host))
            return std::nullopt;
    }
    auto parsed_port = port_of(port);
    if (!parsed_port)
        return std::nullopt;
    out.host = lower(host);
    out.port = *parsed_port;
    return out;
}

bool is_https_endpoint(std::string_view text)
{
    auto url = parse(text);
    return url && url->scheme == "https";
}

} // namespace vesk::url
