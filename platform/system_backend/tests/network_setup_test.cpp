// The hotspot, enterprise Wi-Fi, mobile broadband profiles and the
// per-profile policy against dbusmock's NetworkManager.

#include <algorithm>
#include <fstream>

#include <gtest/gtest.h>

#include "base/testing/scoped_env.hpp"
#include "base/testing/temp_dir.hpp"
#include "bus_fixture.hpp"
#include "system_backend/services.hpp"
#include "vesk_test_source_dir.hpp"

namespace system_backend {
namespace {

using testing::MockBus;
using namespace testing::network_mock;
using namespace os_actions::network;
using Settings = std::map<std::string, std::map<std::string, sdbus::Variant>>;

constexpr const char* settings_path = "/org/freedesktop/NetworkManager/Settings";
// NetworkManager's access point flag for key management by 802.1X, which marks a network as
// enterprise.
constexpr std::uint32_t wpa_eap = 0x200;

// The lookup throws for an absent group or key, and the conversion for a value that is not a
// string, so a setting of the wrong shape fails the test instead of reading as empty.
std::string text(const Settings& settings, const std::string& group, const std::string& key)
{
    return settings.at(group).at(key).get<std::string>();
}

// The sentence of a failure; a success shows as such instead of ending the
// test run.
template <typename T>
std::string failure(const vesk::Result<T>& result)
{
    return result ? std::string("(succeeded)") : result.error().text;
}

// For settings sent as byte arrays, such as the SSID. Building from the whole range keeps zero
// bytes, which matters for the certificate path: NetworkManager expects it to end in one.
std::string bytes_text(const sdbus::Variant& value)
{
    auto bytes = value.get<std::vector<std::uint8_t>>();
    return std::string(bytes.begin(), bytes.end());
}

// Starts a bus with the NetworkManager mock and one activated Wi-Fi device. Tests act through the
// services and then read the mock's call log, which shows what was really sent and, by an
// unchanged count, what was not.
struct NetworkSetup : ::testing::Test {
    void SetUp() override
    {
        // Lease files are read under this root.
        root.emplace("VESK_SYSTEM_ROOT", folder.path().string());
        bus = MockBus::start();
        ASSERT_TRUE(bus);
        ASSERT_TRUE(bus->start_template("networkmanager", nm));
        services = system_services({.call_timeout = std::chrono::seconds(10)});
        device = add_wifi();
    }
    // The interface name matters: the lease file in the hotspot client test is named after wlan0.
    std::string add_wifi()
    {
        std::string path;
        bus->call(nm, "/org/freedesktop", mock, "AddWiFiDevice", std::string("wlan"), std::string("wlan0"), activated)
            .operator>>(path);
        return path;
    }
    std::string add_ap(const std::string& name, const std::string& ssid, std::uint32_t security)
    {
        std::string path;
        // The D-Bus signature follows from the C++ argument types, so the explicit widths are
        // needed for the call to match the mock's method. The fixed values describe an
        // infrastructure access point at 2437 MHz, channel 6; just the name, SSID and security
        // vary.
        bus->call(nm, "/org/freedesktop", mock, "AddAccessPoint", device, name, ssid,
                  std::string("00:11:22:33:44:55"), std::uint32_t{2}, std::uint32_t{2437}, std::uint32_t{54000},
                  std::uint8_t{80}, security)
            .operator>>(path);
        return path;
    }
    // The settings sent with each call of `method` on `path`.
    std::vector<Settings> sent(const std::string& path, const std::string& method)
    {
        // Works for methods whose first argument is the settings map, such as AddConnection and
        // Update. The log is kept for the whole test, so sizes are running totals and the newest
        // call is last.
        std::vector<Settings> out;
        for (const auto& args : bus->call_args(nm, path, method))
            out.push_back(args.at(0).get<Settings>());
        return out;
    }
    std::size_t count(const std::string& path, const std::string& method)
    {
        auto calls = bus->calls(nm, path);
        return static_cast<std::size_t>(std::count(calls.begin(), calls.end(), method));
    }
    std::string profile_path(const std::string& uuid)
    {
        sdbus::ObjectPath path;
        bus->call(nm, settings_path, "org.freedesktop.NetworkManager.Settings", "GetConnectionByUuid", uuid)
            .operator>>(path);
        return path;
    }

    vesk::testing::TempDir folder;
    // Set in SetUp from the folder's path and, being declared after the folder, undone before the
    // folder is removed.
    std::optional<vesk::testing::ScopedEnv> root;
    std::unique_ptr<MockBus> bus;
    os_actions::Services services;
    std::string device;
};

HotspotConfiguration hotspot(const std::string& ssid, const char* password)
{
    HotspotConfiguration config;
    config.ssid = ssid;
    config.password = vesk::SecretString(password);
    // Band 2 is stored as NetworkManager's band "a", the 5 GHz one.
    config.band = 2;
    return config;
}

TEST_F(NetworkSetup, TheHotspotIsASharedAccessPointProfileSwitchedOnAndOff)
{
    EXPECT_EQ(failure(services.network->set_hotspot(true)),
              "The hotspot is not configured yet; set its name and password first.");
    // Off when it was never made: the value in force.
    EXPECT_TRUE(services.network->set_hotspot(false));

    // Configuring also starts the hotspot: this one call leads to one saved profile and one
    // activation.
    ASSERT_TRUE(services.network->configure_hotspot(hotspot("Vesk Hotspot", "first-pass")));
    auto added = sent(settings_path, "AddConnection");
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ(bytes_text(added[0].at("802-11-wireless").at("ssid")), "Vesk Hotspot");
    EXPECT_EQ(text(added[0], "802-11-wireless", "mode"), "ap");
    EXPECT_EQ(text(added[0], "802-11-wireless", "band"), "a");
    EXPECT_EQ(text(added[0], "802-11-wireless-security", "key-mgmt"), "wpa-psk");
    EXPECT_EQ(text(added[0], "802-11-wireless-security", "psk"), "first-pass");
    EXPECT_EQ(text(added[0], "ipv4", "method"), "shared");
    // NetworkManager connects profiles by itself unless told otherwise, so without this value the
    // hotspot could come up unasked.
    EXPECT_FALSE(added[0].at("connection").at("autoconnect").get<bool>());
    EXPECT_EQ(count(nm_path, "ActivateConnection"), 1u);
    EXPECT_TRUE(services.network->get_radio_state()->hotspot_active);
    // The same configuration while it runs: nothing is sent.
    ASSERT_TRUE(services.network->configure_hotspot(hotspot("Vesk Hotspot", "first-pass")));
    EXPECT_EQ(count(nm_path, "ActivateConnection"), 1u);

    // Already on: nothing is sent.
    ASSERT_TRUE(services.network->set_hotspot(true));
    EXPECT_EQ(count(nm_path, "ActivateConnection"), 1u);
    ASSERT_TRUE(services.network->set_hotspot(false));
    EXPECT_EQ(count(nm_path, "DeactivateConnection"), 1u);
    EXPECT_FALSE(services.network->get_radio_state()->hotspot_active);
    ASSERT_TRUE(services.network->set_hotspot(true));
    EXPECT_TRUE(services.network->get_radio_state()->hotspot_active);

    // A new password replaces the one stored; the profile is not doubled.
    ASSERT_TRUE(services.network->configure_hotspot(hotspot("Vesk Hotspot", "second-pass")));
    EXPECT_EQ(sent(settings_path, "AddConnection").size(), 1u);
    // One entry in NetworkManager's list confirms that nothing was duplicated, and its path is
    // where Update is logged.
    auto profile = bus->property(nm, settings_path, "org.freedesktop.NetworkManager.Settings", "Connections")
                       .get<std::vector<sdbus::ObjectPath>>();
    ASSERT_EQ(profile.size(), 1u);
    auto updated = sent(profile[0], "Update");
    ASSERT_EQ(updated.size(), 1u);
    EXPECT_EQ(text(updated[0], "802-11-wireless-security", "psk"), "second-pass");

    // The hotspot goes off first, because switching on one that already runs succeeds without
    // sending anything and would hide the refusal expected below.
    ASSERT_TRUE(services.network->set_hotspot(false));
    ASSERT_TRUE(services.network->set_wifi(false));
    EXPECT_EQ(failure(services.network->set_hotspot(true)), "Wi-Fi is off; turn it on to start the hotspot");
    EXPECT_EQ(failure(services.network->configure_hotspot(hotspot("Vesk Hotspot", "third-pass"))),
              "Wi-Fi is off; turn it on to start the hotspot");
    // Wi-Fi is still off, yet the answer is about the password: its length, here five characters,
    // is checked before the radio.
    EXPECT_EQ(failure(services.network->configure_hotspot(hotspot("Vesk Hotspot", "short"))),
              "Hotspot password must be at least 8 characters");
}

TEST_F(NetworkSetup, HotspotClientsAreTheLeasesOfTheRunningHotspot)
{
    // The service looks for this path below VESK_SYSTEM_ROOT, so the test folder takes the place
    // of the file system's root.
    auto leases = folder.path() / "var/lib/NetworkManager";
    std::filesystem::create_directories(leases);
    // Each lease gives expiry, hardware address, IP address, host name and client id. A star means
    // that no name is known, so the second client is listed by its IP address, and the one-word
    // line is skipped, which leaves two clients from three lines.
    std::ofstream(leases / "dnsmasq-wlan0.leases") << "1765800000 aa:bb:cc:dd:ee:01 10.42.0.23 phone 01:aa:bb\n"
                                                      "1765800000 aa:bb:cc:dd:ee:02 10.42.0.57 * *\n"
                                                      "damaged\n";
    // Not running: no clients, whatever the file holds.
    EXPECT_TRUE(services.network->list_hotspot_clients()->empty());
    ASSERT_TRUE(services.network->configure_hotspot(hotspot("Vesk Hotspot", "first-pass")));
    auto clients = services.network->list_hotspot_clients();
    ASSERT_TRUE(clients) << clients.error().text;
    ASSERT_EQ(clients->size(), 2u);
    EXPECT_EQ((*clients)[0].name, "phone");
    EXPECT_EQ((*clients)[1].name, "10.42.0.57");
    EXPECT_FALSE((*clients)[0].signal);
}

struct EnterpriseSetup : NetworkSetup {
    // Builds a fresh profile at each call, so a case may edit its copy without changing the next.
    EnterpriseProfile profile()
    {
        EnterpriseProfile p;
        p.profile_name = "Campus";
        p.ssid = "Campus";
        p.identity = "ada@uni.example";
        p.anonymous_identity = "anonymous@uni.example";
        // The detour through the parent folder names the same file but is not canonical, so a path
        // passed on unchanged would be caught.
        p.ca_path = std::string(vesk_test_source_dir()) + "/tests/fixtures/../fixtures/org-ca.pem";
        p.method = 1;
        p.phase2 = "pap";
        p.password = vesk::SecretString("lovelace");
        return p;
    }
};

TEST_F(EnterpriseSetup, The8021xProfileCarriesTheCheckedCaAndIsActivatedOnTheNetwork)
{
    auto ap = add_ap("campus", "Campus", wpa_eap);
    ASSERT_TRUE(services.network->connect_enterprise_wifi(profile()));
    auto added = sent(settings_path, "AddConnection");
    ASSERT_EQ(added.size(), 1u);
    const auto& eap = added[0].at("802-1x");
    // Method 1 arrives as ttls, in a list because NetworkManager's eap setting can hold several
    // methods.
    EXPECT_EQ(eap.at("eap").get<std::vector<std::string>>(), std::vector<std::string>{"ttls"});
    EXPECT_EQ(eap.at("identity").get<std::string>(), "ada@uni.example");
    EXPECT_EQ(eap.at("anonymous-identity").get<std::string>(), "anonymous@uni.example");
    EXPECT_EQ(eap.at("phase2-auth").get<std::string>(), "pap");
    EXPECT_EQ(eap.at("password").get<std::string>(), "lovelace");
    // NetworkManager reads the file itself: it gets the canonical path.
    EXPECT_EQ(bytes_text(eap.at("ca-cert")),
              "file://" + std::filesystem::canonical(profile().ca_path).string() + std::string(1, '\0'));
    EXPECT_EQ(text(added[0], "802-11-wireless-security", "key-mgmt"), "wpa-eap");
    EXPECT_EQ(text(added[0], "connection", "id"), "Campus");
    auto activations = bus->call_args(nm, nm_path, "ActivateConnection");
    ASSERT_EQ(activations.size(), 1u);
    // The third argument is the specific object, which ties the activation to this access point
    // rather than to any network the profile fits.
    EXPECT_EQ(activations[0].at(2).get<sdbus::ObjectPath>(), ap);

    // The same profile again replaces the saved one.
    ASSERT_TRUE(services.network->connect_enterprise_wifi(profile()));
    EXPECT_EQ(sent(settings_path, "AddConnection").size(), 1u);
}

TEST_F(EnterpriseSetup, RefusedNetworksAndSignInsFail)
{
    add_ap("home", "Home", wpa_psk);
    add_ap("campus", "Campus", wpa_eap);
    struct Case {
        const char* what;
        std::function<void(EnterpriseProfile&)> edit;
        std::string error;
    };
    // Each case changes one field of a profile that would otherwise be accepted, so the error can
    // come only from that change.
    const Case cases[] = {
        {"personal network", [](EnterpriseProfile& p) { p.ssid = "Home"; }, "Home does not use enterprise sign-in"},
        {"out of range", [](EnterpriseProfile& p) { p.ssid = "Library"; }, "No Wi-Fi network named Library is in range"},
        {"no ca", [](EnterpriseProfile& p) { p.ca_path.clear(); }, "An organisation CA certificate is required"},
    };
    for (const auto& c : cases) {
        auto p = profile();
        c.edit(p);
        auto status = services.network->connect_enterprise_wifi(p);
        ASSERT_FALSE(status) << c.what;
        EXPECT_EQ(failure(status), c.error) << c.what;
    }
    // The refusals leave no profile behind. This is checked before the last attempt, which passes
    // these tests and gets as far as activation.
    EXPECT_TRUE(sent(settings_path, "AddConnection").empty());

    // The server refuses the sign-in: the activation ends deactivated, and
    // that is a failure, not a connection.
    bus->add_method(nm, nm_path, "org.freedesktop.NetworkManager", "ActivateConnection", "ooo", "o",
                    "ret = self.activate_connection(self, args[0], args[1], args[2]); "
                    "objects[ret].Set('org.freedesktop.NetworkManager.Connection.Active', 'State', dbus.UInt32(4))");
    EXPECT_EQ(failure(services.network->connect_enterprise_wifi(profile())),
              "The connection to Campus could not be started");
}

TEST_F(NetworkSetup, MobileProfilesNeedAModemAndAUniqueName)
{
    EXPECT_EQ(failure(services.network->create_mobile_profile("Carrier", "internet")), "No mobile broadband modem");
    // DeviceType 8 is NetworkManager's modem, and state 30 means disconnected, so a profile can be
    // made without a live connection.
    bus->call(nm, "/org/freedesktop", mock, "AddObject", std::string("/org/freedesktop/NetworkManager/Devices/wwan0"),
              std::string("org.freedesktop.NetworkManager.Device"),
              std::map<std::string, sdbus::Variant>{{"DeviceType", sdbus::Variant(std::uint32_t{8})},
                                                    {"Interface", sdbus::Variant(std::string("wwan0"))},
                                                    {"State", sdbus::Variant(std::uint32_t{30})}},
              std::vector<sdbus::Struct<std::string, std::string, std::string, std::string>>{});
    // The space makes the name invalid, and no profile is sent for it: the log holds just one
    // after the valid call that follows.
    EXPECT_EQ(failure(services.network->create_mobile_profile("Carrier", "bad apn")),
              "bad apn is not a valid access point name");
    ASSERT_TRUE(services.network->create_mobile_profile("Carrier", "internet.carrier.example"));
    auto added = sent(settings_path, "AddConnection");
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ(text(added[0], "connection", "type"), "gsm");
    EXPECT_EQ(text(added[0], "gsm", "apn"), "internet.carrier.example");
    // A taken name is refused even though the access point name differs, whereas an enterprise
    // profile saved again replaces the old one.
    EXPECT_EQ(failure(services.network->create_mobile_profile("Carrier", "other")),
              "A connection profile named Carrier already exists");
}

TEST_F(NetworkSetup, ThePolicyPatchChangesOnlyWhatItCarries)
{
    add_ap("home", "Home", wpa_psk);
    bus->call(nm, "/org/freedesktop", mock, "AddWiFiConnection", device, std::string("home"), std::string("Home"),
              std::string("wpa-psk"));
    auto uuid = services.network->list_saved_network_profiles()->front().uuid;
    auto path = profile_path(uuid);
    auto before = services.network->connection_profile_settings(uuid);
    ASSERT_TRUE(before) << before.error().text;
    // Readable, so the pane may patch it.
    EXPECT_TRUE(before->current_policy);

    // Fields left alone in a patch mean no change, so this one carries three changes and the
    // clearing one below carries a single change.
    PolicyPatch patch;
    patch.metered = 1;
    patch.mac_policy = 1;
    patch.proxy = PolicyPatch::ProxyChange::Set;
    patch.proxy_url = "http://proxy.example/wpad.dat";
    ASSERT_TRUE(services.network->configure_connection_policy_patch(uuid, patch));
    auto updates = sent(path, "Update");
    ASSERT_EQ(updates.size(), 1u);
    EXPECT_EQ(updates[0].at("connection").at("metered").get<std::int32_t>(), 1);
    // MAC policy 1 becomes the word random, and setting a proxy becomes method 1, automatic, with
    // the address as its script.
    EXPECT_EQ(text(updates[0], "802-11-wireless", "assigned-mac-address"), "random");
    EXPECT_EQ(updates[0].at("proxy").at("method").get<std::int32_t>(), 1);
    EXPECT_EQ(text(updates[0], "proxy", "pac-url"), "http://proxy.example/wpad.dat");
    auto after = services.network->connection_profile_settings(uuid);
    ASSERT_TRUE(after) << after.error().text;
    EXPECT_EQ(after->metered, 1);
    EXPECT_EQ(after->mac_policy, 1);
    EXPECT_EQ(after->proxy_url, "http://proxy.example/wpad.dat");

    // The values already in force: nothing is sent.
    ASSERT_TRUE(services.network->configure_connection_policy_patch(uuid, patch));
    EXPECT_EQ(sent(path, "Update").size(), 1u);

    PolicyPatch clear;
    clear.proxy = PolicyPatch::ProxyChange::Clear;
    ASSERT_TRUE(services.network->configure_connection_policy_patch(uuid, clear));
    // Update replaces the whole profile, so the service has to send back what it read along with
    // the change.
    updates = sent(path, "Update");
    ASSERT_EQ(updates.size(), 2u);
    EXPECT_EQ(updates[1].at("proxy").at("method").get<std::int32_t>(), 0);
    // Clearing takes the address out as well as setting the method to 0, so no unused script
    // address stays in the profile.
    EXPECT_FALSE(updates[1].at("proxy").contains("pac-url"));
    // The metered value was left: it goes back as it was read.
    EXPECT_EQ(updates[1].at("connection").at("metered").get<std::int32_t>(), 1);

    PolicyPatch bad;
    bad.proxy = PolicyPatch::ProxyChange::Set;
    bad.proxy_url = "file:///etc/passwd";
    EXPECT_EQ(failure(services.network->configure_connection_policy_patch(uuid, bad)),
              "The proxy address must be an http:// or https:// URL");
    // The total is unchanged, so the address was refused before an Update was sent.
    EXPECT_EQ(sent(path, "Update").size(), 2u);
}

} // namespace
} // namespace system_backend
