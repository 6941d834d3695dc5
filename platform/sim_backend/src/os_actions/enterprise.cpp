#include <array>

#include <fmt/format.h>

#include "base/read_file.hpp"
#include "network_state.hpp"
#include "sim_backend/network.hpp"
#include "sim/machine.hpp"

namespace os_actions::network {

namespace {

using detail::Json;

constexpr std::size_t credential_file_limit = 1u << 20;

struct Method {
    std::string_view name;
    std::array<std::string_view, 5> inner;  // allowed inner methods; empty slots unused
};

constexpr Method methods[] = {
    {"PEAP", {"mschapv2", "gtc", "md5", "", ""}},
    {"TTLS", {"pap", "chap", "mschap", "mschapv2", "gtc"}},
    {"TLS", {"", "", "", "", ""}},
};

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
    if (bytes->find("PRIVATE KEY-----") == std::string::npos)
        return vesk::fail(fmt::format("The file {} holds no private key", path));
    return {};
}

vesk::Status validate(const EnterpriseProfile& profile)
{
    if (profile.profile_name.empty())
        return vesk::fail("A profile name is required");
    if (profile.ssid.empty() || profile.ssid.size() > 32)
        return vesk::fail("A network name (SSID) of 1 to 32 bytes is required");
    if (profile.identity.empty())
        return vesk::fail("An identity is required");
    if (profile.method >= std::size(methods))
        return vesk::fail("Unsupported EAP method");
    const Method& method = methods[profile.method];
    if (profile.ca_path.empty())
        return vesk::fail("An organisation CA certificate is required");
    VESK_TRY_VOID(check_certificate(profile.ca_path, "CA certificate"));
    if (method.name == "TLS") {
        if (!profile.client_cert || profile.client_cert->empty())
            return vesk::fail("EAP-TLS needs a client certificate");
        if (!profile.private_key || profile.private_key->empty())
            return vesk::fail("EAP-TLS needs a private key");
        VESK_TRY_VOID(check_certificate(*profile.client_cert, "client certificate"));
        VESK_TRY_VOID(check_private_key(*profile.private_key));
        return {};
    }
    if (profile.password.empty())
        return vesk::fail(fmt::format("{} needs a password", method.name));
    if (profile.phase2) {
        bool known = false;
        for (auto inner : method.inner)
            known = known || (!inner.empty() && inner == *profile.phase2);
        if (!known)
            return vesk::fail(fmt::format("Unsupported inner authentication for {}: {}", method.name, *profile.phase2));
    }
    return {};
}

} // namespace

vesk::Status SimNetwork::connect_enterprise_wifi(const EnterpriseProfile& profile)
{
    VESK_TRY_VOID(validate(profile));
    VESK_TRY_VOID(machine_->read("network.connect_enterprise_wifi", [&](const Json& state) -> vesk::Status {
        auto net = VESK_TRY(detail::section(state));
        auto wifi = VESK_TRY(sim::member(*net, "wifi", "No Wi-Fi device"));
        if (sim::flag(*net, "airplane_mode") || !sim::flag(*wifi, "enabled"))
            return vesk::fail("Wi-Fi is off");
        const Json* network = sim::find_by(sim::list_at(*net, "wifi_networks"), "ssid", profile.ssid);
        if (network == nullptr)
            return vesk::fail(fmt::format("No Wi-Fi network named {} is in range", profile.ssid));
        if (sim::text(*network, "security") != "enterprise")
            return vesk::fail(fmt::format("{} does not use enterprise sign-in", profile.ssid));
        return {};
    }));
    machine_->pause(machine_->delays().enterprise_connect);
    return machine_->change("network.connect_enterprise_wifi.complete", [&](Json& state) -> vesk::Status {
        auto net = VESK_TRY(detail::section(state));
        Json* network = sim::find_by(sim::list_at(*net, "wifi_networks"), "ssid", profile.ssid);
        if (network == nullptr)
            return vesk::fail(fmt::format("{} went out of range while connecting", profile.ssid));
        // The authentication server's accounts come from the state file.
        bool accepted = false;
        for (const auto& account : sim::list_at(*network, "accounts")) {
            if (sim::text(account, "identity") != profile.identity)
                continue;
            accepted = profile.method == 2 ? sim::flag(account, "certificate")
                                           : sim::secret_matches(account["password"], profile.password.expose());
        }
        if (!accepted)
            return vesk::fail(fmt::format("The network refused the credentials of {}", profile.identity));
        for (auto& other : sim::list_at(*net, "wifi_networks"))
            other["in_use"] = false;
        (*network)["in_use"] = true;
        auto& profiles = sim::list_at(*net, "profiles");
        Json* existing = sim::find_by(profiles, "name", profile.profile_name);
        Json entry{{"name", profile.profile_name},
                   {"uuid", existing ? sim::text(*existing, "uuid") : detail::new_uuid()},
                   {"type", std::string(wireless_type)},
                   {"autoconnect", true},
                   {"ssid", profile.ssid},
                   {"has_secret", true},
                   {"eap", std::string(methods[profile.method].name)},
                   {"identity", profile.identity},
                   {"ca_path", profile.ca_path},
                   {"ipv4", Json{{"automatic", true}, {"addresses", Json::array()}, {"gateway", nullptr}, {"dns", Json::array()}}},
                   {"metered", 0},
                   {"mac_policy", 2},
                   {"proxy_url", nullptr}};
        if (existing != nullptr)
            *existing = std::move(entry);
        else
            profiles.push_back(std::move(entry));
        return {};
    });
}

} // namespace os_actions::network
