/*
 * Carries the network service on a simulated machine: radios, Wi-Fi, wired, VPN, hotspot, mobile
 * and saved profiles. Saved profiles are addressed by uuid, while Wi-Fi networks go by ssid and
 * VPN connections by name, so these strings must not be mixed up. The only data held here besides
 * the machine is the last scan list; it is tied to a machine revision, so it can be reused until
 * the machine changes.
 */
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "os_actions/network.hpp"

namespace sim {
class Machine;
}

namespace os_actions::network {

class SimNetwork final : public Network {
public:
    explicit SimNetwork(std::shared_ptr<sim::Machine> machine);

    vesk::Result<std::vector<WifiNetwork>> list_wifi_networks() override;
    vesk::Result<bool> get_wifi() override;
    vesk::Result<std::optional<WiredState>> get_wired() override;
    vesk::Result<RadioState> get_radio_state() override;
    vesk::Result<std::uint8_t> get_connectivity() override;
    vesk::Status set_wifi(bool enabled) override;
    vesk::Status set_wired(bool enabled) override;
    vesk::Status set_airplane_mode(bool enabled) override;
    vesk::Status set_hotspot(bool enabled) override;
    vesk::Status set_mobile_broadband(bool enabled) override;
    // An absent password is distinct from an empty one, so callers should pass nullopt when they
    // have none to give.
    vesk::Status connect_wifi(const std::string& ssid, const std::optional<vesk::SecretString>& password) override;
    vesk::Result<std::vector<SavedProfile>> list_saved_network_profiles() override;
    vesk::Result<ProfileSettings> connection_profile_settings(const std::string& uuid) override;
    vesk::Status set_network_autoconnect(const std::string& uuid, bool enabled) override;
    vesk::Status forget_network_profile(const std::string& uuid) override;
    vesk::Status configure_ipv4(const std::string& uuid, bool automatic, const std::vector<std::string>& addresses,
                                const std::optional<std::string>& gateway, const std::vector<std::string>& dns) override;
    vesk::Status configure_connection_policy_patch(const std::string& uuid, const PolicyPatch& patch) override;
    vesk::Result<std::vector<VpnConnection>> list_vpn_connections() override;
    vesk::Status set_vpn_connection(const std::string& name, bool active) override;
    vesk::Result<std::vector<HotspotClient>> list_hotspot_clients() override;
    vesk::Status configure_hotspot(const HotspotConfiguration& config) override;
    vesk::Status create_mobile_profile(const std::string& name, const std::string& apn) override;
    vesk::Status connect_enterprise_wifi(const EnterpriseProfile& profile) override;
    vesk::Result<ConnectionDiagnostics> connection_diagnostics() override;
    vesk::Result<std::string> captive_portal_uri() override;

private:
    // The scan list as last handed out, for the machine revision it was
    // read at: a crowded list is not sorted and converted again while the
    // machine stays as it was.
    struct ScanList {
        std::mutex mutex;
        // Empty until a list has been stored, and an empty optional equals no revision number, so
        // the first lookup cannot match. It must be updated together with `networks` under the
        // mutex, or an old list would pass for a current one.
        std::optional<std::uint64_t> revision;
        std::vector<WifiNetwork> networks;
    };

    std::shared_ptr<sim::Machine> machine_;
    // Held by pointer, so the mutex, which can be neither copied nor moved, keeps its address.
    std::unique_ptr<ScanList> scan_list_;
};

} // namespace os_actions::network
