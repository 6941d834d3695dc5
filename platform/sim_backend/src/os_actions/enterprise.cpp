/*
 * Joins an enterprise Wi-Fi network in the simulated machine and saves a profile for it. The
 * request is checked against the state, a pause stands for the sign-in time, and a second callback
 * finds the network again, checks the credentials against its `accounts` and writes the result.
 * The saved entry notes that a secret exists but does not hold the password.
 */
#include "base/uuid.hpp"
#include <fmt/format.h>

#include "network_state.hpp"
#include "sim_backend/network.hpp"
#include "sim/machine.hpp"

namespace os_actions::network {

using detail::Json;

vesk::Status SimNetwork::connect_enterprise_wifi(const EnterpriseProfile& profile)
{
    VESK_TRY_VOID(profile.validate());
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
    // Runs between the two callbacks, so the state can change meanwhile; that is why the network
    // is searched for again below and no pointer is carried over.
    machine_->pause(machine_->delays().enterprise_connect);
    return machine_->change("network.connect_enterprise_wifi.complete", [&](Json& state) -> vesk::Status {
        auto net = VESK_TRY(detail::section(state));
        Json* network = sim::find_by(sim::list_at(*net, "wifi_networks"), "ssid", profile.ssid);
        if (network == nullptr)
            return vesk::fail(fmt::format("{} went out of range while connecting", profile.ssid));
        // The authentication server's accounts come from the state file.
        bool accepted = false;
        // The loop runs on after a match, so if an identity is listed twice, the last entry
        // decides.
        for (const auto& account : sim::list_at(*network, "accounts")) {
            if (sim::text(account, "identity") != profile.identity)
                continue;
            // Method 2 goes by the account's `certificate` flag and ignores the password; other
            // methods compare the password.
            accepted = profile.method == 2 ? sim::flag(account, "certificate")
                                           : sim::secret_matches(account["password"], profile.password.expose());
        }
        if (!accepted)
            return vesk::fail(fmt::format("The network refused the credentials of {}", profile.identity));
        // Reached only once the credentials are accepted, so a refused sign-in keeps the current
        // network. Clearing the whole list first leaves one network in use.
        for (auto& other : sim::list_at(*net, "wifi_networks"))
            other["in_use"] = false;
        (*network)["in_use"] = true;
        auto& profiles = sim::list_at(*net, "profiles");
        // A profile of the same name keeps its uuid, but its other fields are replaced, so earlier
        // settings such as `metered` go back to the values below.
        Json* existing = sim::find_by(profiles, "name", profile.profile_name);
        Json entry{{"name", profile.profile_name},
                   {"uuid", existing ? sim::text(*existing, "uuid") : vesk::new_uuid_v4()},
                   {"type", std::string(wireless_type)},
                   {"autoconnect", true},
                   {"ssid", profile.ssid},
                   {"has_secret", true},
                   {"eap", std::string(profile.method_name())},
                   {"identity", profile.identity},
                   {"ca_path", profile.ca_path},
                   {"ipv4", Json{{"automatic", true}, {"addresses", Json::array()}, {"gateway", nullptr}, {"dns", Json::array()}}},
                   {"metered", 0},
                   {"mac_policy", 2},
                   {"proxy_url", nullptr}};
        // `existing` points into `profiles`, and `push_back` may move the elements, so appending
        // happens only when there is no such pointer.
        if (existing != nullptr)
            *existing = std::move(entry);
        else
            profiles.push_back(std::move(entry));
        return {};
    });
}

} // namespace os_actions::network
