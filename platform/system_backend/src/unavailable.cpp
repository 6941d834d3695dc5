#include "system_backend/unavailable.hpp"

#include <fmt/format.h>

namespace system_backend {

std::string unavailable_text(std::string_view what) { return fmt::format("{} is unavailable on this device", what); }

namespace {

vesk::Error none(std::string_view what) { return vesk::Error{unavailable_text(what)}; }

constexpr std::string_view bluetooth = "Bluetooth";
constexpr std::string_view networking = "Networking";
constexpr std::string_view mobile = "Mobile broadband";
constexpr std::string_view brightness = "Brightness control";
constexpr std::string_view volume = "Volume control";
constexpr std::string_view profiles = "Power-profile control";
constexpr std::string_view charge = "Charge control";
constexpr std::string_view printing = "Printing";
constexpr std::string_view time = "Time settings";
constexpr std::string_view accounts = "Account management";
constexpr std::string_view firmware = "Firmware updating";
constexpr std::string_view tools = "Opening system tools";
constexpr std::string_view audio = "The audio graph";

} // namespace

using namespace os_actions;
using vesk::Result;
using vesk::Status;

Result<std::vector<bluez::BluetoothDevice>> UnavailableBluez::devices() { return std::unexpected(none(bluetooth)); }
Result<bool> UnavailableBluez::is_powered() { return std::unexpected(none(bluetooth)); }
Result<bool> UnavailableBluez::is_scanning() { return std::unexpected(none(bluetooth)); }
Status UnavailableBluez::set_powered(bool) { return std::unexpected(none(bluetooth)); }
Status UnavailableBluez::start_scan() { return std::unexpected(none(bluetooth)); }
Status UnavailableBluez::stop_scan() { return std::unexpected(none(bluetooth)); }
Result<std::optional<std::string>> UnavailableBluez::pair(const std::string&) { return std::unexpected(none(bluetooth)); }
Status UnavailableBluez::cancel_pairing(const std::string&) { return std::unexpected(none(bluetooth)); }
Status UnavailableBluez::connect(const std::string&) { return std::unexpected(none(bluetooth)); }
Status UnavailableBluez::disconnect(const std::string&) { return std::unexpected(none(bluetooth)); }
Status UnavailableBluez::set_trusted(const std::string&, bool) { return std::unexpected(none(bluetooth)); }
Status UnavailableBluez::set_alias(const std::string&, const std::string&) { return std::unexpected(none(bluetooth)); }
Status UnavailableBluez::forget(const std::string&) { return std::unexpected(none(bluetooth)); }

Result<std::vector<network::WifiNetwork>> UnavailableNetwork::list_wifi_networks() { return std::unexpected(none(networking)); }
Result<bool> UnavailableNetwork::get_wifi() { return std::unexpected(none(networking)); }
Result<std::optional<network::WiredState>> UnavailableNetwork::get_wired() { return std::unexpected(none(networking)); }
Result<network::RadioState> UnavailableNetwork::get_radio_state() { return std::unexpected(none(networking)); }
Result<std::uint8_t> UnavailableNetwork::get_connectivity() { return std::unexpected(none(networking)); }
Status UnavailableNetwork::set_wifi(bool) { return std::unexpected(none(networking)); }
Status UnavailableNetwork::set_wired(bool) { return std::unexpected(none(networking)); }
Status UnavailableNetwork::set_airplane_mode(bool) { return std::unexpected(none(networking)); }
Status UnavailableNetwork::set_hotspot(bool) { return std::unexpected(none(networking)); }
Status UnavailableNetwork::set_mobile_broadband(bool) { return std::unexpected(none(networking)); }
Status UnavailableNetwork::connect_wifi(const std::string&, const std::optional<vesk::SecretString>&)
{
    return std::unexpected(none(networking));
}
Result<std::vector<network::SavedProfile>> UnavailableNetwork::list_saved_network_profiles()
{
    return std::unexpected(none(networking));
}
Result<network::ProfileSettings> UnavailableNetwork::connection_profile_settings(const std::string&)
{
    return std::unexpected(none(networking));
}
Status UnavailableNetwork::set_network_autoconnect(const std::string&, bool) { return std::unexpected(none(networking)); }
Status UnavailableNetwork::forget_network_profile(const std::string&) { return std::unexpected(none(networking)); }
Status UnavailableNetwork::configure_ipv4(const std::string&, bool, const std::vector<std::string>&,
                                          const std::optional<std::string>&, const std::vector<std::string>&)
{
    return std::unexpected(none(networking));
}
Status UnavailableNetwork::configure_connection_policy_patch(const std::string&, const network::PolicyPatch&)
{
    return std::unexpected(none(networking));
}
Result<std::vector<network::VpnConnection>> UnavailableNetwork::list_vpn_connections()
{
    return std::unexpected(none(networking));
}
Status UnavailableNetwork::set_vpn_connection(const std::string&, bool) { return std::unexpected(none(networking)); }
Result<std::vector<network::HotspotClient>> UnavailableNetwork::list_hotspot_clients()
{
    return std::unexpected(none(networking));
}
Status UnavailableNetwork::configure_hotspot(const network::HotspotConfiguration&) { return std::unexpected(none(networking)); }
Status UnavailableNetwork::create_mobile_profile(const std::string&, const std::string&)
{
    return std::unexpected(none(mobile));
}
Status UnavailableNetwork::connect_enterprise_wifi(const network::EnterpriseProfile&)
{
    return std::unexpected(none(networking));
}
Result<network::ConnectionDiagnostics> UnavailableNetwork::connection_diagnostics()
{
    return std::unexpected(none(networking));
}
Result<std::string> UnavailableNetwork::captive_portal_uri() { return std::unexpected(none(networking)); }

Result<std::vector<modem::MobileSim>> UnavailableModem::list_mobile_sims() { return std::unexpected(none(mobile)); }
Status UnavailableModem::unlock_mobile_sim_on(const std::string&, const vesk::SecretString&)
{
    return std::unexpected(none(mobile));
}

Result<float> UnavailableDisplay::get_brightness() { return std::unexpected(none(brightness)); }
bool UnavailableDisplay::has_ambient_light_sensor() { return false; }
Status UnavailableDisplay::set_brightness(float) { return std::unexpected(none(brightness)); }

Result<audio::VolumeState> UnavailableAudio::get_volume_state() { return std::unexpected(none(volume)); }
Status UnavailableAudio::set_mute(bool) { return std::unexpected(none(volume)); }
Status UnavailableAudio::set_volume(float) { return std::unexpected(none(volume)); }

Result<power::PowerProfile> UnavailablePower::get_power_profile() { return std::unexpected(none(profiles)); }
Result<std::vector<power::PowerProfile>> UnavailablePower::available_power_profiles()
{
    return std::unexpected(none(profiles));
}
Status UnavailablePower::set_power_profile(power::PowerProfile) { return std::unexpected(none(profiles)); }

battery::BatteryInfo UnavailableBattery::info() { return {}; }
std::vector<battery::PowerDevice> UnavailableBattery::power_devices() { return {}; }
std::optional<battery::ChargeCapability> UnavailableBattery::charge_capability() { return std::nullopt; }
Result<battery::ChargeCapability> UnavailableBattery::set_charge_limit_checked(std::uint32_t)
{
    return std::unexpected(none(charge));
}

std::vector<vesk_power_mgmt::history::BatterySample> EmptyBatteryHistory::load_battery_history() { return {}; }

Result<std::vector<printing::PrintQueue>> UnavailablePrinting::queues() { return std::unexpected(none(printing)); }
Result<std::vector<printing::PrintJob>> UnavailablePrinting::jobs() { return std::unexpected(none(printing)); }
Result<std::vector<printing::DriverlessPrinter>> UnavailablePrinting::discover_driverless()
{
    return std::unexpected(none(printing));
}
Result<std::vector<printing::Scanner>> UnavailablePrinting::scanners() { return std::unexpected(none(printing)); }
Status UnavailablePrinting::add_driverless(const printing::DriverlessPrinter&) { return std::unexpected(none(printing)); }
Status UnavailablePrinting::set_default(const std::string&) { return std::unexpected(none(printing)); }
Status UnavailablePrinting::set_enabled(const std::string&, bool) { return std::unexpected(none(printing)); }
Status UnavailablePrinting::remove_queue(const std::string&) { return std::unexpected(none(printing)); }
Status UnavailablePrinting::cancel_job(const std::string&) { return std::unexpected(none(printing)); }
Status UnavailablePrinting::retry_job(const std::string&) { return std::unexpected(none(printing)); }

time::TimeSyncStatus UnavailableTime::get_time_sync_status() { return {}; }
Result<bool> UnavailableTime::get_ntp() { return std::unexpected(none(time)); }
Status UnavailableTime::set_ntp(bool) { return std::unexpected(none(time)); }
Result<std::vector<std::string>> UnavailableTime::list_timezones() { return std::unexpected(none(time)); }
Status UnavailableTime::set_timezone(const std::string&) { return std::unexpected(none(time)); }
Result<std::string> UnavailableTime::now_clock(bool) { return std::unexpected(none(time)); }
Result<std::string> UnavailableTime::now_date() { return std::unexpected(none(time)); }

Status UnavailableUsers::create_user(const std::string&, const std::string&, bool) { return std::unexpected(none(accounts)); }
Status UnavailableUsers::create_user_with_password(const std::string&, const std::string&, bool,
                                                   const vesk::SecretString&)
{
    return std::unexpected(none(accounts));
}
Status UnavailableUsers::set_password(const std::string&, const vesk::SecretString&) { return std::unexpected(none(accounts)); }
Status UnavailableUsers::delete_user(const std::string&, std::uint64_t, bool) { return std::unexpected(none(accounts)); }
Status UnavailableUsers::set_role(const std::string&, bool) { return std::unexpected(none(accounts)); }
Status UnavailableUsers::set_automatic_login(const std::string&, bool) { return std::unexpected(none(accounts)); }
Result<bool> UnavailableUsers::automatic_login(const std::string&) { return std::unexpected(none(accounts)); }

Status UnavailableFirmware::refresh_firmware_metadata() { return std::unexpected(none(firmware)); }
Result<std::vector<firmware::FirmwareUpdate>> UnavailableFirmware::get_firmware_updates()
{
    return std::unexpected(none(firmware));
}
Result<std::vector<firmware::FirmwareHistoryEntry>> UnavailableFirmware::get_firmware_history()
{
    return std::unexpected(none(firmware));
}
Result<firmware::InstallEvents> UnavailableFirmware::start_firmware_install(const std::vector<firmware::FirmwareUpdate>&)
{
    return std::unexpected(none(firmware));
}

privacy::PrivacyStatus UnavailablePrivacy::get_privacy_status() { return {}; }

Status UnavailableToolOpener::open_tool(const tool_intent::ToolIntent&) { return std::unexpected(none(tools)); }

media::audio::AudioGraph EmptyAudioEnumerator::enumerate() { return {}; }

Status UnavailableGraphControl::set_default_sink(std::uint32_t) { return std::unexpected(none(audio)); }
Status UnavailableGraphControl::set_default_source(std::uint32_t) { return std::unexpected(none(audio)); }
Status UnavailableGraphControl::route_stream(std::uint32_t, std::uint32_t) { return std::unexpected(none(audio)); }
Status UnavailableGraphControl::unroute_stream(std::uint32_t) { return std::unexpected(none(audio)); }
Status UnavailableGraphControl::set_node_volume(std::uint32_t, float) { return std::unexpected(none(audio)); }
Status UnavailableGraphControl::set_node_mute(std::uint32_t, bool) { return std::unexpected(none(audio)); }
Status UnavailableGraphControl::set_device_profile(std::uint32_t, std::uint32_t) { return std::unexpected(none(audio)); }

media::audio::RuntimeCapabilities UnavailableAudioRuntime::capabilities() { return {}; }
Result<std::unique_ptr<media::audio::RunningHandle>> UnavailableAudioRuntime::start_channel_test(const std::string&, bool)
{
    return std::unexpected(none(audio));
}
Result<std::unique_ptr<media::audio::MeterHandle>> UnavailableAudioRuntime::start_microphone_meter(const std::string&,
                                                                                                 std::uint32_t,
                                                                                                 std::uint32_t)
{
    return std::unexpected(none(audio));
}

media::notification_sound::SoundBackend NoNotificationSound::sound_backend()
{
    return media::notification_sound::SoundBackend::Unavailable;
}

} // namespace system_backend
