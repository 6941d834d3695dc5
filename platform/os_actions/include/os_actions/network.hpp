#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "base/secret_string.hpp"
#include "os_actions/service_presence.hpp"

// Networking: Wi-Fi, the wired link, radios, the hotspot, saved profiles,
// VPN connections and the connectivity check.
namespace os_actions::network {

// How a Wi-Fi network is secured. Only the two personal kinds carry a
// passphrase that can be shared with the user's other devices.
enum class SecurityKind : std::uint8_t {
    Open = 0,
    WpaPersonal = 1,
    Wpa3Personal = 2,
    Enterprise = 3,
    Other = 4,
};

struct WifiNetwork {
    std::string ssid;
    bool secured = false;
    bool in_use = false;
    std::uint8_t security_kind = 0;  // a SecurityKind
    std::uint8_t signal = 0;         // bars, 0 to 3
};

struct WiredState {
    std::optional<std::string> interface;
    std::optional<std::string> connection;
    std::optional<std::string> ipv4;
    bool enabled = false;
    // The link is up: a cable with a carrier and an active connection.
    bool connected = false;
};

struct RadioState {
    bool airplane_mode = false;
    bool wifi_enabled = false;
    bool wifi_hardware_enabled = false;
    bool mobile_hardware_present = false;
    bool mobile_enabled = false;
    bool hotspot_active = false;
};

// Connectivity as the connectivity check last found it.
enum class Connectivity : std::uint8_t {
    Unknown = 0,
    None = 1,
    Portal = 2,
    Limited = 3,
    Full = 4,
};

// A Wi-Fi network name is 1 to 32 bytes of any value but NUL, which the
// radio's own tools cannot carry. Refused with a sentence naming the rule.
vesk::Status validate_ssid(std::string_view ssid);

inline constexpr std::string_view wireless_type = "802-11-wireless";
inline constexpr std::string_view ethernet_type = "802-3-ethernet";

struct SavedProfile {
    std::string name;
    std::string uuid;
    std::string type;  // wireless_type or ethernet_type
    bool autoconnect = false;
};

struct Ipv4Settings {
    bool automatic = true;
    std::vector<std::string> addresses;  // "192.168.1.20/24"
    std::optional<std::string> gateway;
    std::vector<std::string> dns;
};

// Metered: 0 unknown (automatic), 1 yes, 2 no, 255 not reported.
// MAC policy: 0 permanent, 1 random, 2 stable, 255 not reported.
struct ProfileSettings {
    std::optional<Ipv4Settings> ipv4;
    std::uint8_t metered = 255;
    std::uint8_t mac_policy = 255;
    std::optional<std::string> proxy_url;
    std::optional<std::uint8_t> current_policy;  // carried back unchanged in a patch
};

struct PolicyPatch {
    enum class ProxyChange : std::uint8_t { Leave, Clear, Set };

    std::optional<std::uint8_t> metered;     // none: leave
    std::optional<std::uint8_t> mac_policy;  // none: leave
    ProxyChange proxy = ProxyChange::Leave;
    std::string proxy_url;                   // with ProxyChange::Set
    std::uint8_t opaque = 0;

    // Known metered and MAC values; a proxy only as a plain http(s) URL.
    vesk::Status validate() const;
};

struct VpnConnection {
    std::string name;
    bool active = false;
    std::string kind;     // "wireguard", "openvpn", ...
    std::string gateway;
};

struct HotspotClient {
    std::string name;  // host name when the client gave one, else its address
    std::optional<std::int16_t> signal;  // dBm
};

// Band: 0 automatic, 1 2.4 GHz, 2 5 GHz.
struct HotspotConfiguration {
    std::string ssid;
    vesk::SecretString password;
    std::uint8_t band = 0;

    // A WPA2 passphrase is 8 to 63 characters; the name 1 to 32 bytes.
    vesk::Status validate() const;
    // The text of the join code ("WIFI:T:WPA;S:<ssid>;P:<password>;;"), with
    // the reserved characters escaped. Holds the password: never log it.
    vesk::Result<std::string> qr_payload() const;
};

// EAP method: 0 PEAP, 1 TTLS, 2 TLS.
struct EnterpriseProfile {
    std::string profile_name;
    std::string ssid;
    std::string identity;
    std::optional<std::string> anonymous_identity;
    std::string ca_path;
    std::uint8_t method = 0;
    std::optional<std::string> phase2;  // inner authentication, lower case ("mschapv2", "pap")
    std::optional<std::string> client_cert;
    std::optional<std::string> private_key;
    vesk::SecretString password;

    // Every field checked, the certificate and key files read: the server's
    // certificate is always validated, so a CA certificate is required.
    vesk::Status validate() const;
    // "PEAP", "TTLS" or "TLS"; empty for an unknown method.
    std::string_view method_name() const;
};

// A mobile broadband profile needs a name and an access point name of
// letters, digits, dots and dashes (at most 63).
vesk::Status validate_mobile_profile(std::string_view name, std::string_view apn);

struct ConnectionDiagnostics {
    std::string nm_state;
    std::uint8_t connectivity = 0;
    std::optional<std::string> device;
    std::optional<std::string> address;
    std::optional<std::string> gateway;
    std::vector<std::string> dns;
    std::vector<std::string> notes;
};

class Network {
public:
    virtual ~Network() = default;

    virtual vesk::Result<std::vector<WifiNetwork>> list_wifi_networks() = 0;
    virtual vesk::Result<bool> get_wifi() = 0;
    // None when the machine has no wired networking.
    virtual vesk::Result<std::optional<WiredState>> get_wired() = 0;
    virtual vesk::Result<RadioState> get_radio_state() = 0;
    virtual vesk::Result<std::uint8_t> get_connectivity() = 0;

    virtual vesk::Status set_wifi(bool enabled) = 0;
    virtual vesk::Status set_wired(bool enabled) = 0;
    virtual vesk::Status set_airplane_mode(bool enabled) = 0;
    virtual vesk::Status set_hotspot(bool enabled) = 0;
    virtual vesk::Status set_mobile_broadband(bool enabled) = 0;
    // Blocks while joining. Without a password a saved profile is used.
    virtual vesk::Status connect_wifi(const std::string& ssid, const std::optional<vesk::SecretString>& password) = 0;

    virtual vesk::Result<std::vector<SavedProfile>> list_saved_network_profiles() = 0;
    virtual vesk::Result<ProfileSettings> connection_profile_settings(const std::string& uuid) = 0;
    virtual vesk::Status set_network_autoconnect(const std::string& uuid, bool enabled) = 0;
    virtual vesk::Status forget_network_profile(const std::string& uuid) = 0;
    virtual vesk::Status configure_ipv4(const std::string& uuid, bool automatic, const std::vector<std::string>& addresses,
                                        const std::optional<std::string>& gateway,
                                        const std::vector<std::string>& dns) = 0;
    virtual vesk::Status configure_connection_policy_patch(const std::string& uuid, const PolicyPatch& patch) = 0;

    virtual vesk::Result<std::vector<VpnConnection>> list_vpn_connections() = 0;
    virtual vesk::Status set_vpn_connection(const std::string& name, bool active) = 0;

    virtual vesk::Result<std::vector<HotspotClient>> list_hotspot_clients() = 0;
    // Configures the hotspot and starts it.
    virtual vesk::Status configure_hotspot(const HotspotConfiguration& config) = 0;

    // Blocks while the modem registers the profile.
    virtual vesk::Status create_mobile_profile(const std::string& name, const std::string& apn) = 0;
    // Blocks while connecting; checks every field of the profile.
    virtual vesk::Status connect_enterprise_wifi(const EnterpriseProfile& profile) = 0;

    virtual vesk::Result<ConnectionDiagnostics> connection_diagnostics() = 0;
    virtual vesk::Result<std::string> captive_portal_uri() = 0;

    // Where the networking service's coming onto the system can be seen;
    // none where it cannot.
    virtual std::shared_ptr<ServicePresence> presence() { return nullptr; }
    // While the hold it answers lives, the calling thread's reads are one
    // reading of the service: what several calls ask of one object is asked
    // once. None where reads cost nothing to repeat.
    virtual std::shared_ptr<void> one_reading() { return nullptr; }
};

} // namespace os_actions::network
