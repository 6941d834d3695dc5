// The network profiles Settings makes or changes from its forms over
// NetworkManager: the hotspot, enterprise Wi-Fi, mobile broadband and the
// per-profile policy.

#include "base/uuid.hpp"
#include <algorithm>
#include <filesystem>
#include <random>
#include <thread>

#include <fmt/format.h>

#include "base/read_file.hpp"
#include "network.hpp"

namespace system_backend {

using namespace netman;

namespace {

using detail::read;
using namespace os_actions::network;
using Settings = SystemNetwork::Settings;

const detail::Target& network_manager = netman::target;

// The hotspot's profile, when Settings makes it.
constexpr const char* hotspot_name = "Hotspot";

// NetworkManager's active-connection states.
constexpr std::uint32_t active_activated = 2;
// Both states count as a lost activation in await_activation, so the wait ends as soon as the
// connection starts to go down.
constexpr std::uint32_t active_deactivating = 3;
constexpr std::uint32_t active_deactivated = 4;
constexpr auto activation_poll = std::chrono::milliseconds(100);

// The device's reasons for a failed activation that mean the network did
// not take the secret: none was given or the handshake was refused.
bool secrets_refused(std::uint32_t reason)
{
    constexpr std::uint32_t no_secrets = 7;
    constexpr std::uint32_t supplicant_disconnect = 8;
    return reason == no_secrets || reason == supplicant_disconnect;
}

// 1u << 20 is 1,048,576 bytes, the limit handed to read_file for the DHCP lease file.
constexpr std::size_t lease_file_limit = 1u << 20;


// NetworkManager takes an SSID as raw bytes rather than as a D-Bus string, so text has to be
// converted before it goes into a variant or is compared with a saved SSID.
std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

// A certificate or key file as NetworkManager takes it: "file://" and the
// absolute path, NUL-terminated. The path is the one that was checked,
// made absolute, since NetworkManager does not share our working folder.
std::vector<std::uint8_t> file_reference(const std::string& path)
{
    // canonical() resolves symbolic links but fails when the path cannot be resolved. The error
    // code keeps that from throwing, and the path is then only made absolute, leaving
    // NetworkManager to report a file it cannot open.
    std::error_code error;
    auto absolute = std::filesystem::canonical(path, error);
    std::string text = "file://" + (error ? std::filesystem::absolute(path).string() : absolute.string());
    auto out = bytes_of(text);
    // The terminating NUL is part of the value: NetworkManager uses it to recognise a path in a
    // byte array that could otherwise hold the certificate data itself.
    out.push_back(0);
    return out;
}

// A profile without a Wi-Fi group or without a mode reads as empty text and so does not count as
// an access point.
bool is_access_point(const Settings& settings) { return text_in(settings, "802-11-wireless", "mode") == "ap"; }

// A network interface name as a file name part: no separators, no dots
// alone.
bool plain_interface(std::string_view name)
{
    // The name is put into the lease file's path, where a slash would lead into another folder and
    // a NUL would cut the path short.
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

} // namespace

// Goes through the manager's ActiveConnections and keeps those whose Connection property points
// back at the given profile. An entry that cannot be read, for instance because it went down after
// the list was taken, is skipped; only a failure to read the manager itself is returned as an
// error.
vesk::Result<std::vector<std::string>> SystemNetwork::active_of(const std::string& profile_path)
{
    auto manager = VESK_TRY(this->manager());
    std::vector<std::string> out;
    for (const auto& path : read<std::vector<sdbus::ObjectPath>>(manager, "ActiveConnections").value_or(std::vector<sdbus::ObjectPath>{}))
        if (auto connection = bus_->get_property(network_manager, path, active_interface, "Connection");
            connection && connection->containsValueOfType<sdbus::ObjectPath>() &&
            connection->get<sdbus::ObjectPath>() == profile_path)
            out.push_back(path);
    return out;
}

// The hotspot is recognised by its access-point mode, not by its name, so a profile made by
// another tool is found too. With several such profiles the first one listed is used, and having
// none is an empty optional rather than an error.
vesk::Result<std::optional<SystemNetwork::Profile>> SystemNetwork::hotspot_profile()
{
    for (auto& profile : VESK_TRY(profiles()))
        if (is_access_point(profile.settings))
            return std::optional<Profile>(std::move(profile));
    return std::optional<Profile>();
}

// Saves a new profile and returns its object path, which activate() needs. Saving alone is a
// separate step from activating in this code.
vesk::Result<std::string> SystemNetwork::add_connection(const Settings& settings)
{
    return bus_->with_proxy<std::string>(network_manager, settings_path, [&](sdbus::IProxy& proxy) {
        sdbus::ObjectPath path;
        proxy.callMethod("AddConnection")
            .onInterface(settings_interface)
            .withTimeout(bus_->time_left())
            .withArguments(settings)
            .storeResultsTo(path);
        return std::string(path);
    });
}

// Update overwrites the whole profile, so a group or secret left out of `settings` is lost.
// Callers that change only part of a profile go through update() instead, which carries the held
// secrets over.
vesk::Status SystemNetwork::replace(const Profile& profile, const Settings& settings)
{
    return bus_->call(network_manager, profile.path, connection_interface, "Update", bus_->limit(), settings);
}

// Asks for the activation and then hands the returned active connection to await_activation. A "/"
// as specific_object leaves the choice to NetworkManager; enterprise Wi-Fi passes the access point
// it found. No refusal text is given, so every failure after the start reads "could not be
// started".
vesk::Status SystemNetwork::activate(const std::string& profile_path, const std::string& device_path,
                                     const std::string& specific_object, std::string_view what)
{
    // Has to exist before the call below, which takes its timeout from time_left(), and stays in
    // scope until the wait has ended.
    detail::Bus::LongOperation joining(join_timeout);
    auto active = VESK_TRY(bus_->with_proxy<std::string>(network_manager, manager_path, [&](sdbus::IProxy& proxy) {
        sdbus::ObjectPath path;
        proxy.callMethod("ActivateConnection")
            .onInterface(manager_interface)
            .withTimeout(bus_->time_left())
            .withArguments(sdbus::ObjectPath(profile_path), sdbus::ObjectPath(device_path),
                           sdbus::ObjectPath(specific_object))
            .storeResultsTo(path);
        return std::string(path);
    }));
    return await_activation(active, device_path, fmt::format("{} could not be started", what),
                            fmt::format("{} did not come up in time", what), std::nullopt);
}

// Polls the active connection's State until it is up, has been given up or the join limit has
// passed. Without a `refused` text the device's reason is not looked at and `failed` is reported.
vesk::Status SystemNetwork::await_activation(const std::string& active, const std::string& device_path,
                                             const std::string& failed, const std::string& too_slow,
                                             const std::optional<std::string>& refused)
{
    detail::Bus::LongOperation joining(join_timeout);
    // NetworkManager answers as soon as it starts; the outcome (a refused
    // sign-in, a radio that cannot serve) comes later in the state.
    auto gave_up = [&]() -> vesk::Status {
        // "/" is the D-Bus path for no object, so there is no device to ask. StateReason is a pair
        // of state and reason, hence element 1. If the reason cannot be read, the general `failed`
        // text is used.
        if (refused && device_path != "/")
            if (auto reason = bus_->get_property(network_manager, device_path, device_interface, "StateReason");
                reason && reason->containsValueOfType<sdbus::Struct<std::uint32_t, std::uint32_t>>() &&
                secrets_refused(std::get<1>(reason->get<sdbus::Struct<std::uint32_t, std::uint32_t>>())))
                return vesk::fail(*refused);
        return vesk::fail(failed);
    };
    // The steady clock keeps the limit at 90 seconds even when the system time is set during the
    // wait, which can happen once a network comes up.
    auto deadline = std::chrono::steady_clock::now() + join_timeout;
    while (true) {
        auto state = bus_->get_property(network_manager, active, active_interface, "State");
        if (!state) {
            // NetworkManager itself could not be asked: that says nothing
            // of the connection.
            if (state.error().unreachable())
                return std::unexpected(state.error());
            // The active connection is gone: NetworkManager gave it up.
            return gave_up();
        }
        // A value of an unexpected type becomes 0, which matches none of the states tested below,
        // so the loop goes on waiting until the deadline.
        auto value = state->containsValueOfType<std::uint32_t>() ? state->get<std::uint32_t>() : 0;
        if (value == active_activated)
            return {};
        if (value == active_deactivating || value == active_deactivated)
            return gave_up();
        // Tested only after the state has been read, so a connection that came up during the last
        // pause still counts as success.
        if (std::chrono::steady_clock::now() >= deadline)
            return vesk::fail(too_slow);
        std::this_thread::sleep_for(activation_poll);
    }
}

// Compares the cheap values first and asks for the password only when name and band match. A
// password that cannot be read gives false, so the caller writes the profile again instead of
// assuming it is unchanged.
bool SystemNetwork::same_hotspot(const Profile& profile, const HotspotConfiguration& config)
{
    auto wifi = profile.settings.find("802-11-wireless");
    if (wifi == profile.settings.end())
        return false;
    auto ssid = read<std::vector<std::uint8_t>>(wifi->second, "ssid").value_or(std::vector<std::uint8_t>{});
    auto band = read<std::string>(wifi->second, "band").value_or("");
    // 1 stands for "bg" and 2 for "a"; other values give empty text, which equals a saved profile
    // without a band. This must stay in step with the values configure_hotspot writes.
    const char* wanted_band = config.band == 1 ? "bg" : config.band == 2 ? "a" : "";
    if (ssid != bytes_of(config.ssid) || band != wanted_band)
        return false;
    // NetworkManager hands the password out only as a secret.
    auto secrets = wifi_secrets(profile.path);
    std::optional<std::string> psk;
    if (secrets)
        if (auto group = secrets->find("802-11-wireless-security"); group != secrets->end())
            psk = read<std::string>(group->second, "psk");
    // Falls back to the profile's own settings when the secrets request failed or held no psk.
    if (!psk)
        if (auto group = profile.settings.find("802-11-wireless-security"); group != profile.settings.end())
            psk = read<std::string>(group->second, "psk");
    return psk && *psk == config.password.expose();
}

// Switches the configured hotspot on or off without changing its settings; making or editing the
// profile is left to configure_hotspot.
vesk::Status SystemNetwork::set_hotspot(bool enabled)
{
    auto hotspot = VESK_TRY(hotspot_profile());
    std::vector<std::string> active;
    if (hotspot)
        active = VESK_TRY(active_of(hotspot->path));
    // True when the hotspot is already as wanted. Running and enabled gives false != true, and
    // stopped and disabled gives true != false; both return without a call. Turning off a hotspot
    // that was never configured therefore succeeds.
    if (active.empty() != enabled)
        return {};
    if (!enabled) {
        // A profile may have more than one active connection, so each is taken down in turn; the
        // first failure ends the loop and is returned.
        for (const auto& path : active)
            VESK_TRY_VOID(bus_->call(network_manager, manager_path, manager_interface, "DeactivateConnection", bus_->limit(),
                                     sdbus::ObjectPath(path)));
        return {};
    }
    auto device = VESK_TRY(powered_wifi_device("Wi-Fi is off; turn it on to start the hotspot"));
    if (!hotspot)
        return vesk::fail("The hotspot is not configured yet; set its name and password first.");
    return activate(hotspot->path, device.path, "/", "The hotspot");
}

// Builds the complete hotspot profile, writes it over the existing one or adds it, and then starts
// it. The Wi-Fi check comes before any write, so with the radio off the saved profile stays as it
// was.
vesk::Status SystemNetwork::configure_hotspot(const HotspotConfiguration& config)
{
    VESK_TRY_VOID(config.validate());
    auto device = VESK_TRY(powered_wifi_device("Wi-Fi is off; turn it on to start the hotspot"));
    auto existing = VESK_TRY(hotspot_profile());
    // The order matters: the password is requested only when a profile exists, and the active
    // state only when it matches. A matching hotspot that is running is left alone, while one that
    // is stopped goes on to be started.
    if (existing && same_hotspot(*existing, config) && !VESK_TRY(active_of(existing->path)).empty())
        return {};

    // A WPA2 access point sharing this machine's connection (NetworkManager
    // hands out addresses and routes in "shared" mode).
    Settings settings;
    // An existing profile keeps its id and uuid, so it remains the same profile to NetworkManager
    // and to anything that refers to it by uuid.
    settings["connection"]["id"] =
        sdbus::Variant(existing ? text_in(existing->settings, "connection", "id") : std::string(hotspot_name));
    settings["connection"]["uuid"] =
        sdbus::Variant(existing ? text_in(existing->settings, "connection", "uuid") : vesk::new_uuid_v4());
    settings["connection"]["type"] = sdbus::Variant(std::string(wireless_type));
    // The hotspot starts only on request; otherwise NetworkManager could bring it up by itself and
    // occupy the Wi-Fi device.
    settings["connection"]["autoconnect"] = sdbus::Variant(false);
    settings["802-11-wireless"]["ssid"] = sdbus::Variant(bytes_of(config.ssid));
    settings["802-11-wireless"]["mode"] = sdbus::Variant(std::string("ap"));
    // For other band values the key is left out, and NetworkManager picks the band.
    if (config.band == 1)
        settings["802-11-wireless"]["band"] = sdbus::Variant(std::string("bg"));
    else if (config.band == 2)
        settings["802-11-wireless"]["band"] = sdbus::Variant(std::string("a"));
    settings["802-11-wireless"]["security"] = sdbus::Variant(std::string("802-11-wireless-security"));
    settings["802-11-wireless-security"]["key-mgmt"] = sdbus::Variant(std::string("wpa-psk"));
    // "rsn" with "ccmp" for both pairwise and group traffic limits the access point to WPA2 with
    // AES, leaving out WPA and TKIP.
    settings["802-11-wireless-security"]["proto"] = sdbus::Variant(std::vector<std::string>{"rsn"});
    settings["802-11-wireless-security"]["pairwise"] = sdbus::Variant(std::vector<std::string>{"ccmp"});
    settings["802-11-wireless-security"]["group"] = sdbus::Variant(std::vector<std::string>{"ccmp"});
    settings["802-11-wireless-security"]["psk"] = sdbus::Variant(std::string(config.password.expose()));
    settings["ipv4"]["method"] = sdbus::Variant(std::string("shared"));
    settings["ipv6"]["method"] = sdbus::Variant(std::string("ignore"));

    std::string path;
    if (existing) {
        VESK_TRY_VOID(replace(*existing, settings));
        path = existing->path;
    } else {
        path = VESK_TRY(add_connection(settings));
    }
    // Activating again also applies a changed name or password to a
    // hotspot already running.
    return activate(path, device.path, "/", "The hotspot");
}

// Reads the names of the connected devices from the lease file of the Wi-Fi interface. A hotspot
// that is missing or down, an unusual interface name and an unreadable lease file all give an
// empty list, while failed NetworkManager queries are returned as errors.
vesk::Result<std::vector<HotspotClient>> SystemNetwork::list_hotspot_clients()
{
    std::vector<HotspotClient> out;
    auto hotspot = VESK_TRY(hotspot_profile());
    if (!hotspot || VESK_TRY(active_of(hotspot->path)).empty())
        return out;
    auto device = VESK_TRY(wifi_device());
    auto interface = read<std::string>(device.properties, "Interface").value_or("");
    if (!plain_interface(interface))
        return out;
    // The clients are the address leases NetworkManager's DHCP server gave
    // out; NetworkManager reports no signal for them.
    auto leases = vesk::read_file(paths_.resolve(fmt::format("/var/lib/NetworkManager/dnsmasq-{}.leases", interface)),
                                  lease_file_limit);
    if (!leases)
        return out;
    // A view into `leases`, which must outlive the loop; names are copied into strings before they
    // are stored.
    std::string_view text = *leases;
    while (!text.empty()) {
        // Without a final newline `end` is npos: substr then takes the rest as the last line, and
        // `text` becomes empty, which ends the loop.
        auto end = text.find('\n');
        auto line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        // "<expiry> <hardware address> <IP address> <host name or *> <client id>"
        std::vector<std::string_view> fields;
        while (!line.empty()) {
            auto space = line.find(' ');
            // A space at position 0 means an empty field and is dropped, so "a  b" with two spaces
            // gives just "a" and "b".
            if (space != 0)
                fields.push_back(line.substr(0, space));
            line = space == std::string_view::npos ? std::string_view() : line.substr(space + 1);
        }
        // The host name is the fourth field, so a line with three fields is skipped, as is a blank
        // one.
        if (fields.size() < 4)
            continue;
        // "*" means the client sent no host name; its IP address is shown instead.
        std::string name(fields[3] == "*" ? fields[2] : fields[3]);
        out.push_back(HotspotClient{std::move(name), std::nullopt});
    }
    return out;
}

// Checks that the network is in range and uses enterprise sign-in before touching saved profiles,
// then writes the profile and joins through the access point found.
vesk::Status SystemNetwork::connect_enterprise_wifi(const EnterpriseProfile& profile)
{
    VESK_TRY_VOID(profile.validate());
    auto device = VESK_TRY(powered_wifi_device("Wi-Fi is off"));
    auto wireless = VESK_TRY(bus_->get_all(network_manager, device.path, wireless_interface));
    std::optional<std::string> ap_path;
    for (const auto& path : read<std::vector<sdbus::ObjectPath>>(wireless, "AccessPoints").value_or(std::vector<sdbus::ObjectPath>{}))
        if (auto ap = bus_->get_all(network_manager, path, ap_interface); ap && ssid_of(*ap) == profile.ssid) {
            if (security_kind(*ap) != static_cast<std::uint8_t>(SecurityKind::Enterprise))
                return vesk::fail(fmt::format("{} does not use enterprise sign-in", profile.ssid));
            ap_path = path;
            break;
        }
    if (!ap_path)
        return vesk::fail(fmt::format("No Wi-Fi network named {} is in range", profile.ssid));

    // A profile of the same name is replaced, not doubled.
    std::optional<Profile> existing;
    // Both type and name must match, so a VPN or wired profile with the same name is not
    // overwritten. Without a break, the last match is the one replaced.
    for (auto& saved : VESK_TRY(profiles()))
        if (text_in(saved.settings, "connection", "type") == wireless_type &&
            text_in(saved.settings, "connection", "id") == profile.profile_name)
            existing = std::move(saved);

    std::string method(profile.method_name());
    // NetworkManager expects EAP method names in lower case, and the "tls" test below depends on
    // it too. The unsigned char parameter keeps tolower defined for bytes above 127.
    std::transform(method.begin(), method.end(), method.begin(), [](unsigned char c) { return std::tolower(c); });
    Settings settings;
    settings["connection"]["id"] = sdbus::Variant(profile.profile_name);
    settings["connection"]["uuid"] =
        sdbus::Variant(existing ? text_in(existing->settings, "connection", "uuid") : vesk::new_uuid_v4());
    settings["connection"]["type"] = sdbus::Variant(std::string(wireless_type));
    settings["802-11-wireless"]["ssid"] = sdbus::Variant(bytes_of(profile.ssid));
    settings["802-11-wireless"]["mode"] = sdbus::Variant(std::string("infrastructure"));
    settings["802-11-wireless"]["security"] = sdbus::Variant(std::string("802-11-wireless-security"));
    settings["802-11-wireless-security"]["key-mgmt"] = sdbus::Variant(std::string("wpa-eap"));
    auto& eap = settings["802-1x"];
    eap["eap"] = sdbus::Variant(std::vector<std::string>{method});
    eap["identity"] = sdbus::Variant(profile.identity);
    if (profile.anonymous_identity)
        eap["anonymous-identity"] = sdbus::Variant(*profile.anonymous_identity);
    // The server's certificate is always checked against the CA.
    eap["ca-cert"] = sdbus::Variant(file_reference(profile.ca_path));
    // TLS signs in with a certificate and key, so both optionals must be set here. Its password
    // only unlocks the private key and is left out when empty; the other methods send it as the
    // sign-in password, with an inner method if one is given.
    if (method == "tls") {
        eap["client-cert"] = sdbus::Variant(file_reference(*profile.client_cert));
        eap["private-key"] = sdbus::Variant(file_reference(*profile.private_key));
        if (!profile.password.empty())
            eap["private-key-password"] = sdbus::Variant(std::string(profile.password.expose()));
    } else {
        if (profile.phase2)
            eap["phase2-auth"] = sdbus::Variant(*profile.phase2);
        eap["password"] = sdbus::Variant(std::string(profile.password.expose()));
    }
    std::string path;
    if (existing) {
        VESK_TRY_VOID(replace(*existing, settings));
        path = existing->path;
    } else {
        path = VESK_TRY(add_connection(settings));
    }
    return activate(path, device.path, *ap_path, fmt::format("The connection to {}", profile.ssid));
}

// Saves a mobile broadband profile without activating it. A modem must be present, and a name used
// by a profile of any type is refused rather than replaced, unlike in connect_enterprise_wifi.
vesk::Status SystemNetwork::create_mobile_profile(const std::string& name, const std::string& apn)
{
    VESK_TRY_VOID(validate_mobile_profile(name, apn));
    auto devices = VESK_TRY(this->devices());
    // A device whose DeviceType is absent gives an empty optional, which never equals type_modem.
    if (std::none_of(devices.begin(), devices.end(),
                     [](const Device& d) { return read<std::uint32_t>(d.properties, "DeviceType") == type_modem; }))
        return vesk::fail("No mobile broadband modem");
    for (const auto& saved : VESK_TRY(profiles()))
        if (text_in(saved.settings, "connection", "id") == name)
            return vesk::fail(fmt::format("A connection profile named {} already exists", name));
    Settings settings;
    settings["connection"]["id"] = sdbus::Variant(name);
    settings["connection"]["uuid"] = sdbus::Variant(vesk::new_uuid_v4());
    settings["connection"]["type"] = sdbus::Variant(std::string("gsm"));
    settings["gsm"]["apn"] = sdbus::Variant(apn);
    settings["ipv4"]["method"] = sdbus::Variant(std::string("auto"));
    VESK_TRY(add_connection(settings));
    return {};
}

// Applies just the parts of the patch that are set and differ from the current values. Changes are
// gathered in a copy and written once at the end, so an error halfway, such as a hardware address
// policy on a VPN profile, leaves the saved profile untouched.
vesk::Status SystemNetwork::configure_connection_policy_patch(const std::string& uuid, const PolicyPatch& patch)
{
    VESK_TRY_VOID(patch.validate());
    auto profile = VESK_TRY(this->profile(uuid));
    auto current = VESK_TRY(connection_profile_settings(uuid));
    auto settings = profile.settings;
    bool changed = false;
    if (patch.metered && *patch.metered != current.metered) {
        // The cast fixes the D-Bus type of the variant: NetworkManager declares this setting as a
        // signed 32-bit integer.
        settings["connection"]["metered"] = sdbus::Variant(static_cast<std::int32_t>(*patch.metered));
        changed = true;
    }
    if (patch.mac_policy && *patch.mac_policy != current.mac_policy) {
        auto type = text_in(settings, "connection", "type");
        if (type != wireless_type && type != ethernet_type)
            return vesk::fail("Only Wi-Fi and wired profiles have a hardware address policy");
        static constexpr const char* policies[] = {"permanent", "random", "stable"};
        // The group holding link settings has the same name as the profile's type, so `type`
        // serves as the key.
        auto& link = settings[type];
        // The older byte-array form of the same setting is removed, so it cannot contradict the
        // policy written next.
        link.erase("cloned-mac-address");
        // The policy is an index into `policies`, so 2 writes "stable"; it must be below 3.
        link["assigned-mac-address"] = sdbus::Variant(std::string(policies[*patch.mac_policy]));
        changed = true;
    }
    if (patch.proxy == PolicyPatch::ProxyChange::Clear && current.proxy_url) {
        // Method "none": no proxy for this profile.
        settings["proxy"] = detail::Properties{{"method", sdbus::Variant(std::int32_t{0})}};
        changed = true;
    } else if (patch.proxy == PolicyPatch::ProxyChange::Set && current.proxy_url != patch.proxy_url) {
        // Method "auto" with the given configuration script.
        settings["proxy"] = detail::Properties{{"method", sdbus::Variant(std::int32_t{1})},
                                               {"pac-url", sdbus::Variant(patch.proxy_url)}};
        changed = true;
    }
    // With nothing different there is no write, so a patch that repeats the current values
    // succeeds without touching the profile.
    if (!changed)
        return {};
    // Goes through update() rather than replace(), because the settings read from NetworkManager
    // come without secrets and a plain overwrite would drop a saved password.
    return update(profile, std::move(settings));
}

} // namespace system_backend
