#pragma once

// Networking over NetworkManager ("org.freedesktop.NetworkManager"): the
// radios (airplane mode is its rfkill state), Wi-Fi, the wired link, saved
// profiles and VPN connections. Private to this library.

#include <memory>
#include <optional>

#include "base/system_paths.hpp"
#include "bus.hpp"
#include "os_actions/network.hpp"

namespace system_backend {

// NetworkManager's names and the readings shared by the network sources.
namespace netman {

inline const detail::Target target{"org.freedesktop.NetworkManager", vesk::services::networking};
inline constexpr const char* manager_path = "/org/freedesktop/NetworkManager";
inline constexpr const char* manager_interface = "org.freedesktop.NetworkManager";
inline constexpr const char* settings_path = "/org/freedesktop/NetworkManager/Settings";
inline constexpr const char* settings_interface = "org.freedesktop.NetworkManager.Settings";
inline constexpr const char* connection_interface = "org.freedesktop.NetworkManager.Settings.Connection";
inline constexpr const char* device_interface = "org.freedesktop.NetworkManager.Device";
inline constexpr const char* wireless_interface = "org.freedesktop.NetworkManager.Device.Wireless";
inline constexpr const char* ap_interface = "org.freedesktop.NetworkManager.AccessPoint";
inline constexpr const char* active_interface = "org.freedesktop.NetworkManager.Connection.Active";

inline constexpr std::uint32_t type_ethernet = 1;
inline constexpr std::uint32_t type_wifi = 2;
inline constexpr std::uint32_t type_modem = 8;
inline constexpr std::uint32_t device_activated = 100;

// Joining waits for the association and the address.
inline constexpr std::chrono::seconds join_timeout{90};

// The os_actions::network::SecurityKind an access point announces.
std::uint8_t security_kind(const detail::Properties& ap);
std::string ssid_of(const detail::Properties& ap);
// A text value of a profile's settings; empty when absent.
std::string text_in(const std::map<std::string, detail::Properties>& settings, const std::string& group,
                    const std::string& key);

} // namespace netman

class SystemNetwork final : public os_actions::network::Network {
public:
    SystemNetwork(std::shared_ptr<detail::Bus> bus, vesk::SystemPaths paths);

    vesk::Result<std::vector<os_actions::network::WifiNetwork>> list_wifi_networks() override;
    vesk::Result<bool> get_wifi() override;
    vesk::Result<std::optional<os_actions::network::WiredState>> get_wired() override;
    vesk::Result<os_actions::network::RadioState> get_radio_state() override;
    vesk::Result<std::uint8_t> get_connectivity() override;
    vesk::Status set_wifi(bool enabled) override;
    vesk::Status set_wired(bool enabled) override;
    vesk::Status set_airplane_mode(bool enabled) override;
    vesk::Status set_hotspot(bool enabled) override;
    vesk::Status set_mobile_broadband(bool enabled) override;
    vesk::Status connect_wifi(const std::string& ssid, const std::optional<vesk::SecretString>& password) override;
    vesk::Result<std::vector<os_actions::network::SavedProfile>> list_saved_network_profiles() override;
    vesk::Result<os_actions::network::ProfileSettings> connection_profile_settings(const std::string& uuid) override;
    vesk::Status set_network_autoconnect(const std::string& uuid, bool enabled) override;
    vesk::Status forget_network_profile(const std::string& uuid) override;
    vesk::Status configure_ipv4(const std::string& uuid, bool automatic, const std::vector<std::string>& addresses,
                                const std::optional<std::string>& gateway, const std::vector<std::string>& dns) override;
    vesk::Status configure_connection_policy_patch(const std::string& uuid,
                                                   const os_actions::network::PolicyPatch& patch) override;
    vesk::Result<std::vector<os_actions::network::VpnConnection>> list_vpn_connections() override;
    vesk::Status set_vpn_connection(const std::string& name, bool active) override;
    vesk::Result<std::vector<os_actions::network::HotspotClient>> list_hotspot_clients() override;
    vesk::Status configure_hotspot(const os_actions::network::HotspotConfiguration& config) override;
    vesk::Status create_mobile_profile(const std::string& name, const std::string& apn) override;
    vesk::Status connect_enterprise_wifi(const os_actions::network::EnterpriseProfile& profile) override;
    vesk::Result<os_actions::network::ConnectionDiagnostics> connection_diagnostics() override;
    vesk::Result<std::string> captive_portal_uri() override;
    std::shared_ptr<os_actions::ServicePresence> presence() override { return presence_; }
    std::shared_ptr<void> one_reading() override { return bus_->share_reads(); }

    using Settings = std::map<std::string, detail::Properties>;
    struct Device {
        std::string path;
        detail::Properties properties;
    };
    struct Profile {
        std::string path;
        Settings settings;
    };

private:
    vesk::Result<detail::Properties> manager();
    vesk::Result<std::vector<Device>> devices();
    vesk::Result<Device> wifi_device();
    // The Wi-Fi device, or the error `off` when Wi-Fi is switched off.
    vesk::Result<Device> powered_wifi_device(std::string_view off);
    vesk::Result<std::vector<Profile>> profiles();
    vesk::Result<Profile> profile(const std::string& uuid);
    // The Wi-Fi secrets a saved profile holds, which NetworkManager hands
    // out only on request.
    vesk::Result<Settings> wifi_secrets(const std::string& profile_path);
    // Writes a changed profile back with the secrets it already held.
    vesk::Status update(const Profile& profile, Settings settings);
    vesk::Result<std::vector<std::string>> active_connections();
    // The active connections of a saved profile; empty when it is down.
    vesk::Result<std::vector<std::string>> active_of(const std::string& profile_path);
    // The profile that serves the hotspot (access-point mode), when one exists.
    vesk::Result<std::optional<Profile>> hotspot_profile();
    // Whether the hotspot profile already holds this name, band and password.
    bool same_hotspot(const Profile& profile, const os_actions::network::HotspotConfiguration& config);
    vesk::Result<std::string> add_connection(const Settings& settings);
    // Replaces a profile's settings, secrets included, with `settings`.
    vesk::Status replace(const Profile& profile, const Settings& settings);
    // Activates a profile and waits, within the join limit, until it is up
    // or NetworkManager gives it up.
    vesk::Status activate(const std::string& profile_path, const std::string& device_path,
                          const std::string& specific_object, std::string_view what);
    // Waits, within the join limit, until the active connection at `active`
    // is up (success) or given up (`failed`, or `refused` when the device
    // says the network did not take the secret).
    vesk::Status await_join(const std::string& active, const std::string& device_path, const std::string& ssid);
    vesk::Status await_activation(const std::string& active, const std::string& device_path,
                                  const std::string& failed, const std::string& too_slow,
                                  const std::optional<std::string>& refused);

    std::shared_ptr<detail::Bus> bus_;
    vesk::SystemPaths paths_;
    std::shared_ptr<os_actions::ServicePresence> presence_;
};

} // namespace system_backend
