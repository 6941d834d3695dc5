#pragma once

// Every module of the service layer answering that it is unavailable on
// this device: what the system back end offers where the machine has no
// such service (or this build has no back end for it yet), so a pane shows
// its unavailable state instead of an error at every call.

#include <string>

#include "media/audio.hpp"
#include "media/notification_sound.hpp"
#include "os_actions/audio.hpp"
#include "os_actions/battery.hpp"
#include "os_actions/bluez.hpp"
#include "os_actions/display.hpp"
#include "os_actions/firmware.hpp"
#include "os_actions/modem.hpp"
#include "os_actions/network.hpp"
#include "os_actions/power.hpp"
#include "os_actions/printing.hpp"
#include "os_actions/privacy.hpp"
#include "os_actions/time.hpp"
#include "os_actions/tool_intent.hpp"
#include "os_actions/users.hpp"
#include "vesk_power_mgmt/history.hpp"

namespace system_backend {

// "Bluetooth is unavailable on this device".
std::string unavailable_text(std::string_view what);

class UnavailableBluez final : public os_actions::bluez::Bluez {
public:
    vesk::Result<std::vector<os_actions::bluez::BluetoothDevice>> devices() override;
    vesk::Result<bool> is_powered() override;
    vesk::Result<bool> is_scanning() override;
    vesk::Status set_powered(bool enabled) override;
    vesk::Status start_scan() override;
    vesk::Status stop_scan() override;
    vesk::Result<std::optional<std::string>> pair(const std::string& path) override;
    vesk::Status cancel_pairing(const std::string& path) override;
    vesk::Status connect(const std::string& path) override;
    vesk::Status disconnect(const std::string& path) override;
    vesk::Status set_trusted(const std::string& path, bool trusted) override;
    vesk::Status set_alias(const std::string& path, const std::string& alias) override;
    vesk::Status forget(const std::string& path) override;
};

class UnavailableNetwork final : public os_actions::network::Network {
public:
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
};

class UnavailableModem final : public os_actions::modem::Modem {
public:
    vesk::Result<std::vector<os_actions::modem::MobileSim>> list_mobile_sims() override;
    vesk::Status unlock_mobile_sim_on(const std::string& id, const vesk::SecretString& pin) override;
};

class UnavailableDisplay final : public os_actions::display::Display {
public:
    vesk::Result<float> get_brightness() override;
    bool has_ambient_light_sensor() override;
    vesk::Status set_brightness(float percent) override;
};

class UnavailableAudio final : public os_actions::audio::Audio {
public:
    vesk::Result<os_actions::audio::VolumeState> get_volume_state() override;
    vesk::Status set_mute(bool muted) override;
    vesk::Status set_volume(float percent) override;
};

class UnavailablePower final : public os_actions::power::Power {
public:
    vesk::Result<os_actions::power::PowerProfile> get_power_profile() override;
    vesk::Result<std::vector<os_actions::power::PowerProfile>> available_power_profiles() override;
    vesk::Status set_power_profile(os_actions::power::PowerProfile profile) override;
};

class UnavailableBattery final : public os_actions::battery::Battery {
public:
    os_actions::battery::BatteryInfo info() override;
    std::vector<os_actions::battery::PowerDevice> power_devices() override;
    std::optional<os_actions::battery::ChargeCapability> charge_capability() override;
    vesk::Result<os_actions::battery::ChargeCapability> set_charge_limit_checked(std::uint32_t percent) override;
};

class EmptyBatteryHistory final : public vesk_power_mgmt::history::BatteryHistory {
public:
    std::vector<vesk_power_mgmt::history::BatterySample> load_battery_history() override;
};

class UnavailablePrinting final : public os_actions::printing::Printing {
public:
    vesk::Result<std::vector<os_actions::printing::PrintQueue>> queues() override;
    vesk::Result<std::vector<os_actions::printing::PrintJob>> jobs() override;
    vesk::Result<std::vector<os_actions::printing::DriverlessPrinter>> discover_driverless() override;
    vesk::Result<std::vector<os_actions::printing::Scanner>> scanners() override;
    vesk::Status add_driverless(const os_actions::printing::DriverlessPrinter& printer) override;
    vesk::Status set_default(const std::string& name) override;
    vesk::Status set_enabled(const std::string& name, bool enabled) override;
    vesk::Status remove_queue(const std::string& name) override;
    vesk::Status cancel_job(const std::string& id) override;
    vesk::Status retry_job(const std::string& id) override;
};

class UnavailableTime final : public os_actions::time::Time {
public:
    os_actions::time::TimeSyncStatus get_time_sync_status() override;
    vesk::Result<bool> get_ntp() override;
    vesk::Status set_ntp(bool enabled) override;
    vesk::Result<std::vector<std::string>> list_timezones() override;
    vesk::Status set_timezone(const std::string& zone) override;
    vesk::Result<std::string> now_clock(bool h24) override;
    vesk::Result<std::string> now_date() override;
};

class UnavailableUsers final : public os_actions::users::Users {
public:
    vesk::Status create_user(const std::string& name, const std::string& full_name, bool admin) override;
    vesk::Status create_user_with_password(const std::string& name, const std::string& full_name, bool admin,
                                           const vesk::SecretString& password) override;
    vesk::Status set_password(const std::string& name, const vesk::SecretString& password) override;
    vesk::Status delete_user(const std::string& name, std::uint64_t uid, bool remove_files) override;
    vesk::Status set_role(const std::string& name, bool admin) override;
    vesk::Status set_automatic_login(const std::string& name, bool enabled) override;
    vesk::Result<bool> automatic_login(const std::string& name) override;
};

class UnavailableFirmware final : public os_actions::firmware::Firmware {
public:
    vesk::Status refresh_firmware_metadata() override;
    vesk::Result<std::vector<os_actions::firmware::FirmwareUpdate>> get_firmware_updates() override;
    vesk::Result<std::vector<os_actions::firmware::FirmwareHistoryEntry>> get_firmware_history() override;
    vesk::Result<os_actions::firmware::InstallEvents>
    start_firmware_install(const std::vector<os_actions::firmware::FirmwareUpdate>& updates) override;
};

class UnavailablePrivacy final : public os_actions::privacy::Privacy {
public:
    os_actions::privacy::PrivacyStatus get_privacy_status() override;
};

class UnavailableToolOpener final : public os_actions::tool_intent::ToolOpener {
public:
    vesk::Status open_tool(const os_actions::tool_intent::ToolIntent& intent) override;
};

class EmptyAudioEnumerator final : public media::audio::AudioEnumerator {
public:
    media::audio::AudioGraph enumerate() override;
};

class UnavailableGraphControl final : public media::audio::GraphControl {
public:
    vesk::Status set_default_sink(std::uint32_t id) override;
    vesk::Status set_default_source(std::uint32_t id) override;
    vesk::Status route_stream(std::uint32_t stream, std::uint32_t route_target) override;
    vesk::Status unroute_stream(std::uint32_t stream) override;
    vesk::Status set_node_volume(std::uint32_t stream, float volume) override;
    vesk::Status set_node_mute(std::uint32_t stream, bool muted) override;
    vesk::Status set_device_profile(std::uint32_t device, std::uint32_t index) override;
};

class UnavailableAudioRuntime final : public media::audio::AudioRuntimeControl {
public:
    media::audio::RuntimeCapabilities capabilities() override;
    vesk::Result<std::unique_ptr<media::audio::RunningHandle>> start_channel_test(const std::string& sink_node,
                                                                                   bool left) override;
    vesk::Result<std::unique_ptr<media::audio::MeterHandle>>
    start_microphone_meter(const std::string& source_node, std::uint32_t seconds, std::uint32_t flags) override;
};

class NoNotificationSound final : public media::notification_sound::NotificationSound {
public:
    media::notification_sound::SoundBackend sound_backend() override;
};

} // namespace system_backend
