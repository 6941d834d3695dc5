/*
 * Checks network profiles before use: enterprise Wi-Fi, mobile broadband and policy changes. Each
 * validation stops at the first broken rule and returns its message. The enterprise check also
 * reads the certificate and key files, so its result depends on the disk at that moment; the other
 * two look only at the values given.
 */
#include "os_actions/network.hpp"

#include <algorithm>
#include <array>
#include <cctype>

#include <fmt/format.h>

#include "base/read_file.hpp"

namespace os_actions::network {

namespace {

// Size limit of 1 MiB handed to read_file for certificates and keys.
constexpr std::size_t credential_file_limit = 1u << 20;
constexpr std::size_t max_apn = 63;
constexpr std::size_t max_url = 2048;

struct Method {
    std::string_view name;
    std::array<std::string_view, 5> inner;  // allowed inner methods; empty slots unused
};

// EnterpriseProfile::method is an index into this table, so the order matters: 0 is PEAP, 1 is
// TTLS, 2 is TLS.
constexpr Method methods[] = {
    {"PEAP", {"mschapv2", "gtc", "md5", "", ""}},
    {"TTLS", {"pap", "chap", "mschap", "mschapv2", "gtc"}},
    {"TLS", {"", "", "", "", ""}},
};

// A test of markers only: the certificate is not parsed, nor its dates or signature checked.
bool looks_like_certificate(std::string_view bytes)
{
    if (bytes.find("-----BEGIN CERTIFICATE-----") != std::string_view::npos)
        return true;
    // DER: a SEQUENCE with a long-form length.
    return bytes.size() > 4 && static_cast<unsigned char>(bytes[0]) == 0x30 &&
           static_cast<unsigned char>(bytes[1]) == 0x82;
}

vesk::Status check_certificate(const std::string& path, std::string_view what)
{
    auto bytes = vesk::read_file(path, credential_file_limit);
    if (!bytes)
        return vesk::fail(fmt::format("The {} {} cannot be read", what, path));
    if (!looks_like_certificate(*bytes))
        return vesk::fail(fmt::format("The {} {} is not a certificate", what, path));
    return {};
}

vesk::Status check_private_key(const std::string& path)
{
    auto bytes = vesk::read_file(path, credential_file_limit);
    if (!bytes)
        return vesk::fail(fmt::format("The private key {} cannot be read", path));
    // Matching the tail of the PEM line covers plain, "RSA" and "ENCRYPTED" private keys alike. A
    // binary key lacks it and is refused.
    if (bytes->find("PRIVATE KEY-----") == std::string::npos)
        return vesk::fail(fmt::format("The file {} holds no private key", path));
    return {};
}

} // namespace

std::string_view EnterpriseProfile::method_name() const
{
    // An index past the table gives an empty name, not a failure; validate() is what reports it.
    return method < std::size(methods) ? methods[method].name : std::string_view();
}

vesk::Status EnterpriseProfile::validate() const
{
    if (profile_name.empty())
        return vesk::fail("A profile name is required");
    if (ssid.empty() || ssid.size() > 32)
        return vesk::fail("A network name (SSID) of 1 to 32 bytes is required");
    if (identity.empty())
        return vesk::fail("An identity is required");
    // Must precede the table access below, which relies on the index being in range.
    if (method >= std::size(methods))
        return vesk::fail("Unsupported EAP method");
    const Method& chosen = methods[method];
    if (ca_path.empty())
        return vesk::fail("An organisation CA certificate is required");
    VESK_TRY_VOID(check_certificate(ca_path, "CA certificate"));
    // TLS proves identity with a certificate and key, so this branch returns before the password
    // and inner method are looked at.
    if (chosen.name == "TLS") {
        if (!client_cert || client_cert->empty())
            return vesk::fail("EAP-TLS needs a client certificate");
        if (!private_key || private_key->empty())
            return vesk::fail("EAP-TLS needs a private key");
        VESK_TRY_VOID(check_certificate(*client_cert, "client certificate"));
        VESK_TRY_VOID(check_private_key(*private_key));
        return {};
    }
    if (password.empty())
        return vesk::fail(fmt::format("{} needs a password", chosen.name));
    if (phase2) {
        bool known = false;
        // Empty slots are skipped, so an empty inner method never matches the padding. "pap"
        // passes for TTLS but not for PEAP.
        for (auto inner : chosen.inner)
            known = known || (!inner.empty() && inner == *phase2);
        if (!known)
            return vesk::fail(fmt::format("Unsupported inner authentication for {}: {}", chosen.name, *phase2));
    }
    return {};
}

vesk::Status validate_mobile_profile(std::string_view name, std::string_view apn)
{
    if (name.empty())
        return vesk::fail("A profile name is required");
    if (apn.empty())
        return vesk::fail("An access point name (APN) is required");
    // The unsigned char parameter matters: std::isalnum is undefined for negative values other
    // than EOF.
    bool apn_ok = apn.size() <= max_apn && std::all_of(apn.begin(), apn.end(), [](unsigned char c) {
        return std::isalnum(c) != 0 || c == '.' || c == '-';
    });
    if (!apn_ok)
        return vesk::fail(fmt::format("{} is not a valid access point name", apn));
    return {};
}

vesk::Status PolicyPatch::validate() const
{
    // An absent field passes; only a value that is present has to lie in 0 to 2.
    if (metered && *metered > 2)
        return vesk::fail("Unsupported metered setting");
    if (mac_policy && *mac_policy > 2)
        return vesk::fail("Unsupported MAC address policy");
    // The address is looked at only when a proxy is being set. The scheme must be lower case, and
    // a space or control character anywhere fails.
    if (proxy == ProxyChange::Set) {
        bool scheme = proxy_url.starts_with("http://") || proxy_url.starts_with("https://");
        bool clean =
            std::none_of(proxy_url.begin(), proxy_url.end(), [](unsigned char c) { return c <= 0x20 || c == 0x7f; });
        if (!scheme || !clean || proxy_url.size() > max_url)
            return vesk::fail("The proxy address must be an http:// or https:// URL");
    }
    return {};
}

} // namespace os_actions::network
