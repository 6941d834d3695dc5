/*
 * Reads and changes network state through NetworkManager's D-Bus objects and turns its property
 * maps and settings groups into the records of os_actions::network. A query starts from the
 * manager's properties, devices() or profiles() and follows object paths from there. A change is a
 * property write, a method call on the object found, or, for a saved profile, an edited copy of
 * its settings sent through update(). The methods here write no member, so what one call learned
 * is not carried into the next. Joining Wi-Fi goes a step further than asking: connect_wifi hands
 * the active connection to await_join and answers with its result.
 */
#include "network.hpp"

#include <algorithm>
#include <charconv>

#include <arpa/inet.h>

#include <fmt/format.h>

#include "name_presence.hpp"
#include "os_actions/unavailable.hpp"

namespace system_backend {

using namespace netman;

namespace {

const detail::Target& nm = netman::target;

using detail::read;
using namespace os_actions::network;
using Settings = SystemNetwork::Settings;

constexpr const char* ip4_interface = "org.freedesktop.NetworkManager.IP4Config";

// NetworkManager's access-point security flags.
constexpr std::uint32_t ap_privacy = 0x1;
// These three are bits of WpaFlags and RsnFlags, a different word from Flags, which ap_privacy
// belongs to. Several can be set at once.
constexpr std::uint32_t key_psk = 0x100;
constexpr std::uint32_t key_8021x = 0x200;
constexpr std::uint32_t key_sae = 0x400;

} // namespace

// The order of the tests decides for an access point that offers several key schemes, as the first
// match wins: enterprise, then SAE, then a pre-shared key. With RsnFlags 0x500 both key_psk and
// key_sae are set, and the answer is Wpa3Personal.
std::uint8_t netman::security_kind(const detail::Properties& ap)
{
    auto flags = read<std::uint32_t>(ap, "Flags").value_or(0);
    // The WPA and RSN words use the same bits, so they are joined and a scheme offered in either
    // one counts.
    auto wpa = read<std::uint32_t>(ap, "WpaFlags").value_or(0) | read<std::uint32_t>(ap, "RsnFlags").value_or(0);
    if (wpa & key_8021x)
        return static_cast<std::uint8_t>(SecurityKind::Enterprise);
    if (wpa & key_sae)
        return static_cast<std::uint8_t>(SecurityKind::Wpa3Personal);
    if (wpa & key_psk)
        return static_cast<std::uint8_t>(SecurityKind::WpaPersonal);
    // Reached with WPA bits but none of the three schemes, or with the privacy bit alone, as WEP
    // networks have it. Such a network must not pass for Open, since list_wifi_networks takes
    // secured from this answer.
    if (wpa != 0 || (flags & ap_privacy))
        return static_cast<std::uint8_t>(SecurityKind::Other);
    return static_cast<std::uint8_t>(SecurityKind::Open);
}

namespace {

// Turns a strength in percent into 0 to 3 bars. Each bound belongs to the higher step: 75 gives 3,
// 74 gives 2, 25 gives 1 and 24 gives 0.
std::uint8_t bars(std::uint8_t strength)
{
    if (strength >= 75)
        return 3;
    if (strength >= 50)
        return 2;
    if (strength >= 25)
        return 1;
    return 0;
}

} // namespace

// An SSID is a run of bytes with no promised encoding, so the bytes are copied unchanged and the
// result may not be valid UTF-8. A missing Ssid gives an empty string.
std::string netman::ssid_of(const detail::Properties& ap)
{
    auto bytes = read<std::vector<std::uint8_t>>(ap, "Ssid").value_or(std::vector<std::uint8_t>{});
    return std::string(bytes.begin(), bytes.end());
}

// Answers an empty string for a missing group, a missing key and an empty value alike, so a caller
// cannot tell these apart.
std::string netman::text_in(const Settings& settings, const std::string& group, const std::string& key)
{
    auto found = settings.find(group);
    if (found == settings.end())
        return {};
    return read<std::string>(found->second, key).value_or("");
}

namespace {

// "192.168.1.20/24" as NetworkManager's address data.
vesk::Result<detail::Properties> address_entry(const std::string& text)
{
    auto slash = text.find('/');
    std::string address = text.substr(0, slash);
    std::uint32_t prefix = 24;
    if (slash != std::string::npos) {
        auto digits = std::string_view(text).substr(slash + 1);
        auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), prefix);
        // from_chars stops at the first non-digit without an error, so the end has to be checked
        // as well. "/24x" is refused for its end, "/" for the error on empty digits, and "/33" for
        // the range.
        if (error != std::errc() || end != digits.data() + digits.size() || prefix > 32)
            return vesk::fail(fmt::format("{} is not an IPv4 address with a prefix", text));
    }
    // inet_pton serves as a check here and its result is dropped, because the entry carries the
    // address as text.
    in_addr parsed{};
    if (::inet_pton(AF_INET, address.c_str(), &parsed) != 1)
        return vesk::fail(fmt::format("{} is not an IPv4 address", address));
    return detail::Properties{{"address", sdbus::Variant(address)}, {"prefix", sdbus::Variant(prefix)}};
}

} // namespace

// The parameter bus has been moved from by the time presence_ is set up, so NamePresence gets the
// member bus_. Members are initialised in the order the class declares them, which means bus_ has
// to stay declared ahead of presence_.
SystemNetwork::SystemNetwork(std::shared_ptr<detail::Bus> bus, vesk::SystemPaths paths)
    : bus_(std::move(bus)), paths_(std::move(paths)),
      presence_(std::make_shared<detail::NamePresence>(bus_, nm.service))
{
}

vesk::Result<detail::Properties> SystemNetwork::manager() { return bus_->get_all(nm, manager_path, manager_interface); }

// Fetches the paths first and then the properties of each device. A device that cannot be read,
// for instance because it was unplugged between the two calls, is left out and does not fail the
// list.
vesk::Result<std::vector<SystemNetwork::Device>> SystemNetwork::devices()
{
    auto paths = VESK_TRY(bus_->read_once<std::vector<sdbus::ObjectPath>>(nm, manager_path, "GetDevices", [&](sdbus::IProxy& proxy) {
        std::vector<sdbus::ObjectPath> found;
        proxy.callMethod("GetDevices").onInterface(manager_interface).withTimeout(bus_->time_left()).storeResultsTo(found);
        return found;
    }));
    std::vector<Device> out;
    for (const auto& path : paths)
        if (auto properties = bus_->get_all(nm, path, device_interface))
            out.push_back({path, std::move(*properties)});
    return out;
}

// Takes the first Wi-Fi device in NetworkManager's order; further adapters are not looked at. A
// type that could not be read compares unequal to type_wifi, so that device is passed over.
vesk::Result<SystemNetwork::Device> SystemNetwork::wifi_device()
{
    for (auto& device : VESK_TRY(devices()))
        if (read<std::uint32_t>(device.properties, "DeviceType") == type_wifi)
            return device;
    return vesk::fail("No Wi-Fi device");
}

// Looks for the device before it judges the switch, so a machine without an adapter gets "No Wi-Fi
// device" and not the caller's text for a radio that is off.
vesk::Result<SystemNetwork::Device> SystemNetwork::powered_wifi_device(std::string_view off)
{
    auto manager = VESK_TRY(this->manager());
    auto device = VESK_TRY(wifi_device());
    if (!read<bool>(manager, "WirelessEnabled").value_or(false))
        return vesk::fail(std::string(off));
    return device;
}

// One GetSettings call per saved profile, with unreadable ones skipped. NetworkManager leaves
// secrets out of that answer, so these settings are not complete enough to be sent back as they
// are; update() deals with that.
vesk::Result<std::vector<SystemNetwork::Profile>> SystemNetwork::profiles()
{
    auto paths = VESK_TRY(bus_->read_once<std::vector<sdbus::ObjectPath>>(nm, settings_path, "ListConnections", [&](sdbus::IProxy& proxy) {
        std::vector<sdbus::ObjectPath> found;
        proxy.callMethod("ListConnections").onInterface(settings_interface).withTimeout(bus_->time_left()).storeResultsTo(found);
        return found;
    }));
    std::vector<Profile> out;
    for (const auto& path : paths) {
        auto settings = bus_->read_once<Settings>(nm, path, "GetSettings", [&](sdbus::IProxy& proxy) {
            Settings found;
            proxy.callMethod("GetSettings").onInterface(connection_interface).withTimeout(bus_->time_left()).storeResultsTo(found);
            return found;
        });
        if (settings)
            out.push_back({path, std::move(*settings)});
    }
    return out;
}

// Loads the settings of all profiles before it compares the first UUID, so one lookup costs a bus
// call per profile. A profile that profiles() had to skip is reported here as not found.
vesk::Result<SystemNetwork::Profile> SystemNetwork::profile(const std::string& uuid)
{
    for (auto& profile : VESK_TRY(profiles()))
        if (text_in(profile.settings, "connection", "uuid") == uuid)
            return profile;
    return vesk::fail(fmt::format("No saved connection profile with UUID {}", uuid));
}

// GetSecrets takes the name of one settings group and answers in the same nested shape as
// GetSettings, which lets update() merge the two key by key.
vesk::Result<SystemNetwork::Settings> SystemNetwork::wifi_secrets(const std::string& profile_path)
{
    return bus_->with_proxy<Settings>(nm, profile_path, [&](sdbus::IProxy& proxy) {
        Settings found;
        proxy.callMethod("GetSecrets")
            .onInterface(connection_interface)
            .withTimeout(bus_->time_left())
            .withArguments(std::string("802-11-wireless-security"))
            .storeResultsTo(found);
        return found;
    });
}

// Takes settings by value, so the secrets merged in below stay out of the caller's copy. From
// profile it uses just the path.
vesk::Status SystemNetwork::update(const Profile& profile, Settings settings)
{
    // Update replaces the whole profile: a stored Wi-Fi password goes back
    // with it, or it would be lost.
    if (settings.contains("802-11-wireless-security")) {
        // A secret replaces a key of the same name, and the group's other keys, such as key-mgmt,
        // stay as the caller set them.
        if (auto secrets = wifi_secrets(profile.path))
            for (auto& [group, values] : *secrets)
                for (auto& [key, value] : values)
                    settings[group][key] = value;
    }
    return bus_->call(nm, profile.path, connection_interface, "Update", bus_->limit(), settings);
}

// Answers the paths of the saved profiles in use, not those of the active connection objects: each
// object is followed through its Connection property. That makes the result comparable with
// Profile::path. An object that has gone in the meantime is dropped.
vesk::Result<std::vector<std::string>> SystemNetwork::active_connections()
{
    auto manager = VESK_TRY(this->manager());
    std::vector<std::string> out;
    for (const auto& path : read<std::vector<sdbus::ObjectPath>>(manager, "ActiveConnections").value_or(std::vector<sdbus::ObjectPath>{}))
        if (auto connection = bus_->get_property(nm, path, active_interface, "Connection");
            connection && connection->containsValueOfType<sdbus::ObjectPath>())
            out.push_back(connection->get<sdbus::ObjectPath>());
    return out;
}

// No adapter is a failure, while an adapter whose radio is off gives an empty list. Access points
// are gathered with their raw strength in seen, merged by name, sorted, and stripped of the
// strength at the end.
vesk::Result<std::vector<WifiNetwork>> SystemNetwork::list_wifi_networks()
{
    auto manager = VESK_TRY(this->manager());
    auto device = VESK_TRY(wifi_device());
    std::vector<WifiNetwork> out;
    // A switched-off radio sees nothing.
    if (!read<bool>(manager, "WirelessEnabled").value_or(false))
        return out;
    auto wireless = VESK_TRY(bus_->get_all(nm, device.path, wireless_interface));
    // D-Bus has no null path, so NetworkManager uses "/" for none. No access point has that path,
    // and so none is marked as in use.
    auto active = read<sdbus::ObjectPath>(wireless, "ActiveAccessPoint").value_or(sdbus::ObjectPath("/"));
    std::vector<std::pair<WifiNetwork, std::uint8_t>> seen;
    for (const auto& path : read<std::vector<sdbus::ObjectPath>>(wireless, "AccessPoints").value_or(std::vector<sdbus::ObjectPath>{})) {
        auto ap = bus_->get_all(nm, path, ap_interface);
        if (!ap)
            continue;
        WifiNetwork record;
        record.ssid = ssid_of(*ap);
        // A hidden network sends no name; it could be neither shown nor merged by name.
        if (record.ssid.empty())
            continue;
        auto strength = read<std::uint8_t>(*ap, "Strength").value_or(0);
        record.security_kind = security_kind(*ap);
        record.secured = record.security_kind != static_cast<std::uint8_t>(SecurityKind::Open);
        record.in_use = path == active;
        record.signal = bars(strength);
        // One entry per network name: the strongest access point, or the one in use.
        auto same = std::find_if(seen.begin(), seen.end(), [&](const auto& s) { return s.first.ssid == record.ssid; });
        // Take two points of one name. If the one in use, at 40, comes first, a later one at 80
        // does not replace it, because same->first.in_use blocks the comparison of strengths. In
        // the other order the point at 40 replaces the one at 80 through record.in_use.
        if (same == seen.end())
            seen.emplace_back(std::move(record), strength);
        else if (record.in_use || (!same->first.in_use && strength > same->second))
            *same = {std::move(record), strength};
    }
    // The network in use first, then by strength, as the scan list shows them.
    std::stable_sort(seen.begin(), seen.end(), [](const auto& a, const auto& b) {
        if (a.first.in_use != b.first.in_use)
            return a.first.in_use;
        // Compares the raw strength and not the bars, so 74 comes before 51 although both show 2
        // bars. Equal strengths keep the order they were found in, as the sort is stable.
        return a.second > b.second;
    });
    for (auto& entry : seen)
        out.push_back(std::move(entry.first));
    return out;
}

vesk::Result<bool> SystemNetwork::get_wifi()
{
    auto manager = VESK_TRY(this->manager());
    // The device itself is not needed. The call is here so that a machine without an adapter
    // answers with a failure and not with "off".
    VESK_TRY(wifi_device());
    return read<bool>(manager, "WirelessEnabled").value_or(false);
}

// Describes the first Ethernet device and returns from inside the loop. An empty optional is a
// successful answer that there is no such device; a failure means the device list could not be
// read.
vesk::Result<std::optional<WiredState>> SystemNetwork::get_wired()
{
    for (auto& device : VESK_TRY(devices())) {
        if (read<std::uint32_t>(device.properties, "DeviceType") != type_ethernet)
            continue;
        WiredState out;
        out.interface = read<std::string>(device.properties, "Interface");
        out.enabled = read<bool>(device.properties, "Autoconnect").value_or(true);
        // The connection name and address are extras: if one of those lookups fails, its field
        // stays unset and connected is still true. Of several addresses the first is reported.
        if (read<std::uint32_t>(device.properties, "State") == device_activated) {
            out.connected = true;
            auto active = read<sdbus::ObjectPath>(device.properties, "ActiveConnection").value_or(sdbus::ObjectPath("/"));
            if (active != "/")
                if (auto id = bus_->get_property(nm, active, active_interface, "Id"); id && id->containsValueOfType<std::string>())
                    out.connection = id->get<std::string>();
            auto config = read<sdbus::ObjectPath>(device.properties, "Ip4Config").value_or(sdbus::ObjectPath("/"));
            if (config != "/")
                if (auto data = bus_->get_property(nm, config, ip4_interface, "AddressData");
                    data && data->containsValueOfType<std::vector<detail::Properties>>()) {
                    auto entries = data->get<std::vector<detail::Properties>>();
                    if (!entries.empty())
                        out.ipv4 = read<std::string>(entries.front(), "address");
                }
        }
        return std::optional<WiredState>(std::move(out));
    }
    return std::optional<WiredState>();
}

// Airplane mode is worked out from the switches and not stored anywhere. Without a modem Wi-Fi
// decides alone, so Wi-Fi off gives true; with a modem, Wi-Fi off and mobile on gives false.
// Turning Wi-Fi off with set_wifi can therefore make this report airplane mode too.
vesk::Result<RadioState> SystemNetwork::get_radio_state()
{
    auto manager = VESK_TRY(this->manager());
    RadioState out;
    bool wifi = read<bool>(manager, "WirelessEnabled").value_or(false);
    bool wwan = read<bool>(manager, "WwanEnabled").value_or(false);
    out.wifi_enabled = wifi;
    // The fallbacks lean opposite ways: an unknown Wi-Fi hardware switch counts as on, an unknown
    // modem as absent.
    out.wifi_hardware_enabled = read<bool>(manager, "WirelessHardwareEnabled").value_or(true);
    out.mobile_hardware_present = read<bool>(manager, "WwanHardwareEnabled").value_or(false);
    out.mobile_enabled = wwan;
    // Airplane mode is every radio blocked.
    out.airplane_mode = !wifi && (!out.mobile_hardware_present || !wwan);
    // If the hotspot lookup fails or finds nothing, the flag is left alone and the rest of the
    // radio state is still answered.
    if (auto hotspot = hotspot_profile(); hotspot && *hotspot)
        if (auto active = active_of((*hotspot)->path); active && !active->empty())
            out.hotspot_active = true;
    return out;
}

vesk::Result<std::uint8_t> SystemNetwork::get_connectivity()
{
    auto manager = VESK_TRY(this->manager());
    auto value = read<std::uint32_t>(manager, "Connectivity").value_or(0);
    // The bound comes before the cast, since narrowing could turn an unknown value into a known
    // one: 260 would become 4 in a byte.
    return static_cast<std::uint8_t>(value <= 4 ? value : 0);
}

vesk::Status SystemNetwork::set_wifi(bool enabled)
{
    auto manager = VESK_TRY(this->manager());
    VESK_TRY(wifi_device());
    // An empty reading equals neither true nor false, so a state that is not known still leads to
    // the write below.
    if (read<bool>(manager, "WirelessEnabled") == enabled)
        return {};
    // Tested for switching on alone; switching off goes through whatever the hardware switch says.
    if (enabled && !read<bool>(manager, "WirelessHardwareEnabled").value_or(true))
        return vesk::fail("The Wi-Fi hardware switch is off");
    return bus_->set_property(nm, manager_path, manager_interface, "WirelessEnabled", sdbus::Variant(enabled));
}

// Acts on the first Ethernet device, the same one get_wired describes. device_activated is the one
// state that counts as up, so a device still connecting is treated as down.
vesk::Status SystemNetwork::set_wired(bool enabled)
{
    for (auto& device : VESK_TRY(devices())) {
        if (read<std::uint32_t>(device.properties, "DeviceType") != type_ethernet)
            continue;
        bool up = read<std::uint32_t>(device.properties, "State") == device_activated;
        if (up == enabled)
            return {};
        if (!enabled)
            return bus_->call(nm, device.path, device_interface, "Disconnect", bus_->limit());
        // The device's best profile, chosen by NetworkManager.
        detail::Bus::LongOperation joining(join_timeout);
        // The arguments are profile, device and specific object. They are wrapped as ObjectPath
        // because a plain string would go out as D-Bus type "s", while the method takes "o".
        return bus_->call(nm, manager_path, manager_interface, "ActivateConnection", join_timeout,
                          sdbus::ObjectPath("/"), sdbus::ObjectPath(device.path), sdbus::ObjectPath("/"));
    }
    return vesk::fail("No wired network device");
}

vesk::Status SystemNetwork::set_airplane_mode(bool enabled)
{
    // Because the mode is derived from the radios, a machine whose radios are off already counts
    // as being in airplane mode, and asking for it writes nothing.
    auto state = VESK_TRY(get_radio_state());
    if (state.airplane_mode == enabled)
        return {};
    // NetworkManager keeps the radios' rfkill state: blocking both is
    // airplane mode, and leaving it brings Wi-Fi back.
    VESK_TRY_VOID(bus_->set_property(nm, manager_path, manager_interface, "WirelessEnabled", sdbus::Variant(!enabled)));
    // Written after Wi-Fi, and just when mobile was on. Leaving airplane mode does not touch this
    // switch, so mobile broadband stays off until set_mobile_broadband turns it on.
    if (enabled && state.mobile_enabled)
        VESK_TRY_VOID(bus_->set_property(nm, manager_path, manager_interface, "WwanEnabled", sdbus::Variant(false)));
    return {};
}

vesk::Status SystemNetwork::set_mobile_broadband(bool enabled)
{
    auto manager = VESK_TRY(this->manager());
    // Comes before the comparison of states, so without a modem a request to switch off fails as
    // well.
    if (!read<bool>(manager, "WwanHardwareEnabled").value_or(false))
        return vesk::fail("No mobile broadband modem");
    if (read<bool>(manager, "WwanEnabled") == enabled)
        return {};
    return bus_->set_property(nm, manager_path, manager_interface, "WwanEnabled", sdbus::Variant(enabled));
}

// Finds an access point with the wanted name, then takes one of two ways. Without a password it
// activates the first saved profile for that SSID, and if there is none it goes on for an open
// network alone. With a password, or for an open network not yet saved, it has NetworkManager
// create a profile and activate it in one call. Both ways end in await_join.
vesk::Status SystemNetwork::connect_wifi(const std::string& ssid, const std::optional<vesk::SecretString>& password)
{
    VESK_TRY_VOID(validate_ssid(ssid));
    auto device = VESK_TRY(powered_wifi_device("Wi-Fi is off"));
    auto wireless = VESK_TRY(bus_->get_all(nm, device.path, wireless_interface));
    std::optional<std::string> ap_path;
    std::uint8_t kind = 0;
    for (const auto& path : read<std::vector<sdbus::ObjectPath>>(wireless, "AccessPoints").value_or(std::vector<sdbus::ObjectPath>{}))
        if (auto ap = bus_->get_all(nm, path, ap_interface); ap && ssid_of(*ap) == ssid) {
            // The first access point of that name is taken, without comparing strengths. Its path
            // goes into the activation call, and its kind decides on the enterprise refusal, the
            // need for a password and the key scheme.
            ap_path = path;
            kind = security_kind(*ap);
            break;
        }
    if (!ap_path)
        return vesk::fail(fmt::format("No Wi-Fi network named {} is in range", ssid));
    if (kind == static_cast<std::uint8_t>(SecurityKind::Enterprise))
        return vesk::fail(fmt::format("{} uses enterprise sign-in; set it up as enterprise Wi-Fi", ssid));

    // Joining waits for the association and the address.
    detail::Bus::LongOperation joining(join_timeout);
    if (!password) {
        // A saved profile for the network joins with the secret it holds.
        for (auto& profile : VESK_TRY(profiles())) {
            auto found = profile.settings.find("802-11-wireless");
            if (found == profile.settings.end())
                continue;
            // Compares the SSID bytes and not the profile's id, which is a display name that can
            // be changed freely.
            auto bytes = read<std::vector<std::uint8_t>>(found->second, "ssid").value_or(std::vector<std::uint8_t>{});
            if (std::string(bytes.begin(), bytes.end()) == ssid) {
                // The message is put together here because the reply is needed: it carries the
                // path of the active connection that await_join follows, while bus_->call gives
                // back no more than a status.
                auto active = VESK_TRY(bus_->with_proxy<std::string>(nm, manager_path, [&](sdbus::IProxy& proxy) {
                    auto message = proxy.createMethodCall(manager_interface, "ActivateConnection");
                    detail::allow_interactive_authorization(message);
                    message << sdbus::ObjectPath(profile.path) << sdbus::ObjectPath(device.path)
                            << sdbus::ObjectPath(*ap_path);
                    auto reply = proxy.callMethod(
                        message, detail::Bus::microseconds(bus_->left(join_timeout)));
                    sdbus::ObjectPath path;
                    reply >> path;
                    return std::string(path);
                }));
                return await_join(active, device.path, ssid);
            }
        }
        // Reached when no saved profile matched. An open network goes on to the new profile below;
        // others stop here, as there is no secret to join with.
        if (kind != static_cast<std::uint8_t>(SecurityKind::Open))
            return vesk::fail(fmt::format("A password is required to join {}", ssid));
    }
    Settings settings;
    settings["connection"]["id"] = sdbus::Variant(ssid);
    settings["connection"]["type"] = sdbus::Variant(std::string(wireless_type));
    // NetworkManager expects the SSID as an array of bytes, so a string variant would have the
    // wrong type. An open network gets no security group at all.
    settings["802-11-wireless"]["ssid"] = sdbus::Variant(std::vector<std::uint8_t>(ssid.begin(), ssid.end()));
    if (password) {
        // security_kind prefers SAE, so a network that offers both SAE and a pre-shared key is
        // joined with "sae".
        bool sae = kind == static_cast<std::uint8_t>(SecurityKind::Wpa3Personal);
        settings["802-11-wireless-security"]["key-mgmt"] = sdbus::Variant(std::string(sae ? "sae" : "wpa-psk"));
        settings["802-11-wireless-security"]["psk"] = sdbus::Variant(std::string(password->expose()));
    }
    auto active = VESK_TRY(bus_->with_proxy<std::string>(nm, manager_path, [&](sdbus::IProxy& proxy) {
        auto message = proxy.createMethodCall(manager_interface, "AddAndActivateConnection");
        detail::allow_interactive_authorization(message);
        message << settings << sdbus::ObjectPath(device.path) << sdbus::ObjectPath(*ap_path);
        auto reply =
            proxy.callMethod(message, detail::Bus::microseconds(bus_->left(join_timeout)));
        // The reply holds the new profile first and the active connection second. Both have to be
        // read, in that order, to get at the second.
        sdbus::ObjectPath profile, active;
        reply >> profile >> active;
        return std::string(active);
    }));
    return await_join(active, device.path, ssid);
}

// Expects the path of the active connection, not of the profile. The three texts cover a failure
// in general, a time-out and a refused password, and have to stay in this order.
vesk::Status SystemNetwork::await_join(const std::string& active, const std::string& device_path,
                                       const std::string& ssid)
{
    // Accepted is not joined: the network may still refuse the password.
    return await_activation(active, device_path, fmt::format("Could not connect to {}", ssid),
                            fmt::format("{} did not answer in time", ssid),
                            fmt::format("The password for {} was not accepted", ssid));
}

vesk::Result<std::vector<SavedProfile>> SystemNetwork::list_saved_network_profiles()
{
    std::vector<SavedProfile> out;
    for (auto& profile : VESK_TRY(profiles())) {
        auto type = text_in(profile.settings, "connection", "type");
        // Other types are left out; VPN and WireGuard profiles have their own list in
        // list_vpn_connections.
        if (type != wireless_type && type != ethernet_type)
            continue;
        // NetworkManager omits settings that hold their default, so a missing autoconnect means
        // true.
        bool autoconnect = true;
        if (auto connection = profile.settings.find("connection"); connection != profile.settings.end())
            autoconnect = read<bool>(connection->second, "autoconnect").value_or(true);
        out.push_back(SavedProfile{text_in(profile.settings, "connection", "id"),
                                   text_in(profile.settings, "connection", "uuid"), type, autoconnect});
    }
    return out;
}

// Goes through the settings group by group. A group the profile lacks leaves its part of the
// result as constructed, so a wired profile without proxy settings, for example, is still
// answered.
vesk::Result<ProfileSettings> SystemNetwork::connection_profile_settings(const std::string& uuid)
{
    auto profile = VESK_TRY(this->profile(uuid));
    ProfileSettings out;
    if (auto ipv4 = profile.settings.find("ipv4"); ipv4 != profile.settings.end()) {
        Ipv4Settings settings;
        // A missing method counts as "auto". Any other word gives false, so "disabled" and
        // "link-local" read as not automatic, just like "manual".
        settings.automatic = read<std::string>(ipv4->second, "method").value_or("auto") == "auto";
        // Joined as "address/prefix", the form address_entry parses, so a listed address can be
        // given to configure_ipv4 again. An entry without a prefix is taken as a single host, 32,
        // and not as the 24 used for typed input.
        for (const auto& entry : read<std::vector<detail::Properties>>(ipv4->second, "address-data").value_or(std::vector<detail::Properties>{}))
            if (auto address = read<std::string>(entry, "address"))
                settings.addresses.push_back(fmt::format("{}/{}", *address, read<std::uint32_t>(entry, "prefix").value_or(32)));
        settings.gateway = read<std::string>(ipv4->second, "gateway");
        for (auto server : read<std::vector<std::uint32_t>>(ipv4->second, "dns").value_or(std::vector<std::uint32_t>{})) {
            in_addr address{server};
            char text[INET_ADDRSTRLEN] = {};
            if (::inet_ntop(AF_INET, &address, text, sizeof text))
                settings.dns.emplace_back(text);
        }
        out.ipv4 = std::move(settings);
    }
    if (auto connection = profile.settings.find("connection"); connection != profile.settings.end())
        if (auto metered = read<std::int32_t>(connection->second, "metered")) {
            // yes and guessed yes; no and guessed no; else automatic.
            out.metered = (*metered == 1 || *metered == 3) ? 1 : (*metered == 2 || *metered == 4) ? 2 : 0;
        }
    // The address policy as text: NetworkManager's "assigned-mac-address",
    // or the older "cloned-mac-address" where a peer still sends it as text.
    for (const char* group : {"802-11-wireless", "802-3-ethernet"})
        if (auto link = profile.settings.find(group); link != profile.settings.end()) {
            // A literal hardware address or another word matches none of the three policies and
            // leaves mac_policy untouched.
            auto mac = read<std::string>(link->second, "assigned-mac-address");
            if (!mac)
                mac = read<std::string>(link->second, "cloned-mac-address");
            if (mac == "permanent")
                out.mac_policy = 0;
            else if (mac == "random")
                out.mac_policy = 1;
            else if (mac == "stable")
                out.mac_policy = 2;
        }
    // An empty address is treated like a missing one and leaves proxy_url alone.
    if (auto proxy = profile.settings.find("proxy"); proxy != profile.settings.end())
        if (auto url = read<std::string>(proxy->second, "pac-url"); url && !url->empty())
            out.proxy_url = url;
    // The profile was read: its policy can be patched. NetworkManager keeps
    // no further policy value, so the byte carried back is always 0.
    out.current_policy = 0;
    return out;
}

vesk::Status SystemNetwork::set_network_autoconnect(const std::string& uuid, bool enabled)
{
    auto profile = VESK_TRY(this->profile(uuid));
    auto& connection = profile.settings["connection"];
    // With the key missing the profile counts as connecting by itself. Asking for true then sends
    // nothing, while asking for false writes the key explicitly.
    if (read<bool>(connection, "autoconnect").value_or(true) == enabled)
        return {};
    auto settings = profile.settings;
    settings["connection"]["autoconnect"] = sdbus::Variant(enabled);
    return update(profile, std::move(settings));
}

// The lookup turns the UUID into the object that Delete is called on, so an unknown UUID fails
// before anything is removed.
vesk::Status SystemNetwork::forget_network_profile(const std::string& uuid)
{
    auto profile = VESK_TRY(this->profile(uuid));
    return bus_->call(nm, profile.path, connection_interface, "Delete", bus_->limit());
}

// Checks the input while it builds a new ipv4 group, and calls update() last, so one bad address
// leaves the saved profile as it was. In automatic mode addresses and gateway are ignored without
// being checked; dns is used in both modes.
vesk::Status SystemNetwork::configure_ipv4(const std::string& uuid, bool automatic,
                                           const std::vector<std::string>& addresses,
                                           const std::optional<std::string>& gateway,
                                           const std::vector<std::string>& dns)
{
    auto profile = VESK_TRY(this->profile(uuid));
    detail::Properties ipv4;
    if (automatic) {
        ipv4["method"] = sdbus::Variant(std::string("auto"));
    } else {
        if (addresses.empty())
            return vesk::fail("A manual IPv4 setting needs at least one address");
        std::vector<detail::Properties> entries;
        for (const auto& address : addresses)
            entries.push_back(VESK_TRY(address_entry(address)));
        ipv4["method"] = sdbus::Variant(std::string("manual"));
        ipv4["address-data"] = sdbus::Variant(entries);
        if (gateway) {
            in_addr parsed{};
            if (::inet_pton(AF_INET, gateway->c_str(), &parsed) != 1)
                return vesk::fail(fmt::format("{} is not an IPv4 address", *gateway));
            ipv4["gateway"] = sdbus::Variant(*gateway);
        }
    }
    std::vector<std::uint32_t> servers;
    for (const auto& server : dns) {
        in_addr parsed{};
        if (::inet_pton(AF_INET, server.c_str(), &parsed) != 1)
            return vesk::fail(fmt::format("{} is not an IPv4 address", server));
        // s_addr is already in network byte order, as the "dns" key wants it, so
        // connection_profile_settings gives the same text back.
        servers.push_back(parsed.s_addr);
    }
    // With no servers the key is left out. As the whole group is replaced below, that clears the
    // servers saved earlier.
    if (!servers.empty())
        ipv4["dns"] = sdbus::Variant(servers);
    auto settings = profile.settings;
    // Replaces the group and does not merge it: keys of the old one that are not set above, such
    // as routes, do not carry over. The other groups are kept from the copy.
    settings["ipv4"] = std::move(ipv4);
    return update(profile, std::move(settings));
}

// The active profiles are read before the saved ones, and a profile is active when its path is in
// the first list. WireGuard records get a kind but no gateway, since the address is looked up in
// the "vpn" group.
vesk::Result<std::vector<VpnConnection>> SystemNetwork::list_vpn_connections()
{
    auto active = VESK_TRY(active_connections());
    std::vector<VpnConnection> out;
    for (auto& profile : VESK_TRY(profiles())) {
        auto type = text_in(profile.settings, "connection", "type");
        if (type != "vpn" && type != "wireguard")
            continue;
        VpnConnection record;
        record.name = text_in(profile.settings, "connection", "id");
        record.active = std::find(active.begin(), active.end(), profile.path) != active.end();
        if (type == "wireguard") {
            record.kind = "wireguard";
        } else {
            auto service = text_in(profile.settings, "vpn", "service-type");
            auto dot = service.rfind('.');
            // Keeps the part after the last dot: "org.freedesktop.NetworkManager.openvpn" gives
            // "openvpn". A service without a dot is kept whole.
            record.kind = dot == std::string::npos ? service : service.substr(dot + 1);
            if (auto vpn = profile.settings.find("vpn"); vpn != profile.settings.end()) {
                auto data = read<std::map<std::string, std::string>>(vpn->second, "data").value_or(std::map<std::string, std::string>{});
                // Plug-ins store the server under different keys. "remote" is tried first,
                // "gateway" next, and with neither the field stays unset.
                if (auto remote = data.find("remote"); remote != data.end())
                    record.gateway = remote->second;
                else if (auto gateway = data.find("gateway"); gateway != data.end())
                    record.gateway = gateway->second;
            }
        }
        out.push_back(std::move(record));
    }
    return out;
}

// Names need not be unique: the first VPN or WireGuard profile with this name decides, and the
// loop returns at it. When the wanted state already holds, nothing is sent.
vesk::Status SystemNetwork::set_vpn_connection(const std::string& name, bool active)
{
    auto manager = VESK_TRY(this->manager());
    for (auto& profile : VESK_TRY(profiles())) {
        auto type = text_in(profile.settings, "connection", "type");
        if ((type != "vpn" && type != "wireguard") || text_in(profile.settings, "connection", "id") != name)
            continue;
        // Holds the active connection object that belongs to this profile, empty when it is not
        // running. DeactivateConnection takes that object's path; the profile's own path would not
        // do.
        std::optional<std::string> running;
        for (const auto& path : read<std::vector<sdbus::ObjectPath>>(manager, "ActiveConnections").value_or(std::vector<sdbus::ObjectPath>{}))
            if (auto connection = bus_->get_property(nm, path, active_interface, "Connection");
                connection && connection->containsValueOfType<sdbus::ObjectPath>() &&
                connection->get<sdbus::ObjectPath>() == profile.path)
                running = path;
        if (running.has_value() == active)
            return {};
        if (!active)
            return bus_->call(nm, manager_path, manager_interface, "DeactivateConnection", bus_->limit(),
                              sdbus::ObjectPath(*running));
        detail::Bus::LongOperation joining(join_timeout);
        // Answers when NetworkManager has accepted the request. Unlike connect_wifi it does not
        // wait for the connection to come up, so list_vpn_connections may be asked before the
        // tunnel is ready.
        return bus_->call(nm, manager_path, manager_interface, "ActivateConnection", join_timeout,
                          sdbus::ObjectPath(profile.path), sdbus::ObjectPath("/"), sdbus::ObjectPath("/"));
    }
    return vesk::fail(fmt::format("No VPN connection named {}", name));
}

// Fails when the manager, the connectivity or the device list cannot be read. Later gaps do not
// fail it: an address configuration that cannot be read leaves the fields empty, and the notes at
// the end are drawn from those.
vesk::Result<ConnectionDiagnostics> SystemNetwork::connection_diagnostics()
{
    auto manager = VESK_TRY(this->manager());
    ConnectionDiagnostics out;
    auto state = read<std::uint32_t>(manager, "State").value_or(0);
    // Any other state, the one for still connecting included, reads as "disconnected".
    out.nm_state = state == 70 ? "connected (global)" : state == 60 ? "connected (site only)" : state == 50 ? "connected (local only)" : "disconnected";
    out.connectivity = VESK_TRY(get_connectivity());
    for (auto& device : VESK_TRY(devices())) {
        if (read<std::uint32_t>(device.properties, "State") != device_activated)
            continue;
        out.device = read<std::string>(device.properties, "Interface");
        auto config = read<sdbus::ObjectPath>(device.properties, "Ip4Config").value_or(sdbus::ObjectPath("/"));
        if (config != "/")
            if (auto ip4 = bus_->get_all(nm, config, ip4_interface)) {
                auto entries = read<std::vector<detail::Properties>>(*ip4, "AddressData").value_or(std::vector<detail::Properties>{});
                if (!entries.empty())
                    out.address = read<std::string>(entries.front(), "address");
                // An empty text is not stored, so that the test for a missing gateway below sees
                // it as missing.
                if (auto gateway = read<std::string>(*ip4, "Gateway"); gateway && !gateway->empty())
                    out.gateway = gateway;
                for (const auto& server : read<std::vector<detail::Properties>>(*ip4, "NameserverData").value_or(std::vector<detail::Properties>{}))
                    if (auto address = read<std::string>(server, "address"))
                        out.dns.push_back(*address);
            }
        break;
    }
    if (!read<bool>(manager, "WirelessEnabled").value_or(false) && !read<bool>(manager, "WwanEnabled").value_or(false))
        out.notes.push_back("Airplane mode is on.");
    if (!out.device)
        out.notes.push_back("No network device is connected.");
    if (out.connectivity == static_cast<std::uint8_t>(Connectivity::Portal))
        out.notes.push_back("The network asks for a sign-in before it reaches the internet.");
    // This note and the next ask for a device first, so a machine with none gets the one note
    // about that and not three.
    if (out.device && !out.gateway)
        out.notes.push_back("No default gateway was provided.");
    if (out.device && out.dns.empty())
        out.notes.push_back("No DNS server was provided.");
    return out;
}

// Answers an address just while the connectivity check reports a portal; in other states it fails,
// so the caller has nothing to open.
vesk::Result<std::string> SystemNetwork::captive_portal_uri()
{
    auto connectivity = VESK_TRY(get_connectivity());
    if (connectivity != static_cast<std::uint8_t>(Connectivity::Portal))
        return vesk::fail("The network asks for no sign-in");
    // NetworkManager knows a portal is there, not its address: the check
    // address leads the browser to it.
    auto uri = VESK_TRY(bus_->get_property(nm, manager_path, manager_interface, "ConnectivityCheckUri"));
    // The type is tested first because get throws when the variant holds another type. An empty
    // address counts as unknown.
    if (!uri.containsValueOfType<std::string>() || uri.get<std::string>().empty())
        return vesk::fail("The sign-in page of this network is not known");
    return uri.get<std::string>();
}

} // namespace system_backend
