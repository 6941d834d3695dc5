/*
 * Checks Wi-Fi names and hotspot settings and builds the text of a join code for a hotspot. The
 * payload is made only from a configuration that has passed validate(), and both of its free-text
 * fields go through escape_field().
 */
#include "os_actions/network.hpp"

#include <fmt/format.h>

namespace os_actions::network {

namespace {

constexpr std::size_t min_password = 8;
constexpr std::size_t max_password = 63;
constexpr std::size_t max_ssid = 32;

// The join-code format reserves these characters inside a field.
std::string escape_field(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        // The backslash is escaped too, so a literal one cannot be taken for the start of an
        // escape: a;b becomes a\;b.
        if (c == '\\' || c == ';' || c == ',' || c == ':' || c == '"')
            out.push_back('\\');
        out.push_back(c);
    }
    return out;
}

} // namespace

vesk::Status validate_ssid(std::string_view ssid)
{
    if (ssid.empty())
        return vesk::fail("A Wi-Fi network name is required");
    // The limit counts bytes: a UTF-8 name with accented letters reaches it before 32 characters.
    if (ssid.size() > max_ssid)
        return vesk::fail(fmt::format("A Wi-Fi network name must be at most {} bytes", max_ssid));
    if (ssid.find('\0') != std::string_view::npos)
        return vesk::fail("A Wi-Fi network name cannot contain a NUL byte");
    return {};
}

vesk::Status HotspotConfiguration::validate() const
{
    if (ssid.empty())
        return vesk::fail("Hotspot name is required");
    if (ssid.size() > max_ssid)
        return vesk::fail(fmt::format("Hotspot name must be at most {} bytes", max_ssid));
    if (ssid.find('\0') != std::string::npos)
        return vesk::fail("Hotspot name cannot contain a NUL byte");
    if (password.size() < min_password)
        return vesk::fail(fmt::format("Hotspot password must be at least {} characters", min_password));
    if (password.size() > max_password)
        return vesk::fail(fmt::format("Hotspot password must be at most {} characters", max_password));
    // As unsigned char, bytes from 0x80 up are large values, so the upper bound refuses UTF-8
    // text.
    for (unsigned char c : password.expose())
        if (c < 0x20 || c > 0x7e)
            return vesk::fail("Hotspot password may only use printable ASCII characters");
    if (band > 2)
        return vesk::fail("Unsupported hotspot band");
    return {};
}

vesk::Result<std::string> HotspotConfiguration::qr_payload() const
{
    // Validation comes first so that no code is made for a refused setup. The result holds the
    // password in readable form.
    VESK_TRY_VOID(validate());
    return fmt::format("WIFI:T:WPA;S:{};P:{};;", escape_field(ssid), escape_field(password.expose()));
}

} // namespace os_actions::network
