/*
 * Runs the simulated network backend on a machine state written as JSON and checks what it reports
 * and the exact texts of its refusals. The state text is loaded into a simulated machine, and a
 * SimNetwork reads and changes that machine through the same calls an application would make.
 * Tests on the shared fixture class start from a fresh machine, so order matters within a test but
 * not between tests. Refusals are mostly listed in tables that one loop runs through. The restart
 * and scan list tests keep the state in a file instead, so that a second machine can open it.
 */
#include "vesk_test_source_dir.hpp"
#include "os_actions/network.hpp"

#include <functional>
#include <optional>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "sim/machine.hpp"
#include "sim/state_json.hpp"
#include "sim/testing.hpp"
#include "sim_backend/network.hpp"

namespace {

using namespace os_actions::network;

// Passwords are the fixture's own; the second network keeps a digest as a
// real state file does.
std::string network_fixture()
{
    // Home is joined at strength 80 while Campus is stronger at 90, which lets the tests tell
    // "joined first" from "strongest first". Later tests reach entries by position: Office is
    // entry 1 of wifi_networks and Weak is entry 4, so new networks belong at the end of the list.
    // Profile counts in the tests start from the two profiles here.
    sim::Json state = sim::Json::parse(R"({
  "network": {
    "wifi": {"interface": "wlan0", "enabled": true, "hardware_enabled": true},
    "wifi_networks": [
      {"ssid": "Home", "security": "wpa2", "strength": 80, "password": "home-pass", "in_use": true,
       "address": "192.168.1.57/24", "gateway": "192.168.1.1", "dns": ["192.168.1.1"]},
      {"ssid": "Office", "security": "wpa3", "strength": 55},
      {"ssid": "Cafe", "security": "open", "strength": 30, "connectivity": 2,
       "portal": "http://portal.cafe.example/login"},
      {"ssid": "Campus", "security": "enterprise", "strength": 90,
       "accounts": [{"identity": "ada@uni.example", "password": "lovelace"}]},
      {"ssid": "Weak", "security": "wpa2", "strength": 10, "password": "weak-pass"}
    ],
    "wired": {"interface": "eth0", "enabled": true, "carrier": false, "connection": "Wired connection 1",
              "ipv4": "10.0.0.5/24"},
    "airplane_mode": false,
    "hotspot": {"active": false, "clients": [{"name": "pixel", "signal": -50}, {"name": "02:11:22:33:44:55"}]},
    "profiles": [
      {"name": "Home", "uuid": "u-home", "type": "802-11-wireless", "autoconnect": true, "ssid": "Home",
       "has_secret": true, "ipv4": {"automatic": true, "addresses": [], "gateway": null, "dns": []},
       "metered": 0, "mac_policy": 2, "proxy_url": null, "policy": 7},
      {"name": "Wired connection 1", "uuid": "u-wired", "type": "802-3-ethernet", "autoconnect": true,
       "metered": 2, "mac_policy": 0}
    ],
    "vpns": [{"name": "Work VPN", "active": false, "kind": "wireguard", "gateway": "vpn.example"},
             {"name": "Broken", "active": false, "kind": "openvpn", "connect_error": "TLS handshake failed"}]
  },
  "modem": {"enabled": false, "sims": [{"id": "sim0", "label": "Carrier", "state": "locked", "pin": "1234",
                                        "attempts_left": 3}]}
})");
    // Only Office is given a digest; Home and Weak keep their plain text. Joining Office with
    // "office-pass" therefore has to work against a digest, while the saved Home entry covers the
    // plain form.
    state["network"]["wifi_networks"][1]["password"] = sim::secret_digest("office-pass");
    return state.dump();
}

// GoogleTest builds a new object of this class for each test, so a change made in one test is not
// seen by the next.
class NetworkTest : public ::testing::Test {
protected:
    // Shared with net, so a test can also look at the raw state that net has written.
    std::shared_ptr<sim::Machine> machine = sim::testing::machine_from(network_fixture());
    // Must stay below machine: members are initialised in the order they are declared, and this
    // one is built from that pointer.
    SimNetwork net{machine};

    // Keeps the order in which the backend lists the networks, because that order is what the
    // tests compare.
    std::vector<std::string> ssids()
    {
        std::vector<std::string> out;
        // Held in a local so that the loop runs over a value that outlives the temporary result of
        // the call.
        auto list = net.list_wifi_networks().value();
        for (const auto& n : list)
            out.push_back(n.ssid);
        return out;
    }
    // Reads the list anew at each call, so it shows the state after the latest change; the copy it
    // returns does not follow later ones. It finds nothing while Wi-Fi is off, since the list is
    // empty then.
    WifiNetwork network(const std::string& ssid)
    {
        auto list = net.list_wifi_networks().value();
        for (const auto& n : list)
            if (n.ssid == ssid)
                return n;
        // The fatal assertions return without a value and so compile only in void functions. This
        // one marks the test as failed and goes on, and the caller gets a default network to
        // compare.
        ADD_FAILURE() << ssid;
        return {};
    }
};

TEST_F(NetworkTest, ScanListPutsTheJoinedNetworkFirstThenByStrength)
{
    // Home leads at 80 because it is in use; the rest follow by strength: 90, 55, 30, 10.
    EXPECT_EQ(ssids(), (std::vector<std::string>{"Home", "Campus", "Office", "Cafe", "Weak"}));
    auto home = network("Home");
    EXPECT_TRUE(home.in_use && home.secured);
    // The signal is a coarse step and not the percentage: strength 80 reads as 3 here, and
    // strength 10 as 0 below.
    EXPECT_EQ(home.signal, 3);
    // The field holds a plain number, so the enum value is cast to the same type for the
    // comparison.
    EXPECT_EQ(home.security_kind, static_cast<std::uint8_t>(SecurityKind::WpaPersonal));
    EXPECT_EQ(network("Office").security_kind, static_cast<std::uint8_t>(SecurityKind::Wpa3Personal));
    EXPECT_EQ(network("Campus").security_kind, static_cast<std::uint8_t>(SecurityKind::Enterprise));
    EXPECT_FALSE(network("Cafe").secured);
    EXPECT_EQ(network("Weak").signal, 0);
    // Home gives no connectivity in the fixture, and a joined network like that reports 4. Cafe
    // gives 2 and reports 2 once joined.
    EXPECT_EQ(net.get_connectivity(), 4);
}

TEST_F(NetworkTest, JoiningChecksThePasswordAndSavesAProfile)
{
    // Office has no profile yet, so no saved secret can stand in for the password. A wrong
    // password and a missing one are told apart by their texts.
    EXPECT_EQ(net.connect_wifi("Office", vesk::SecretString("wrong")).error().text,
              "The password for Office was not accepted");
    EXPECT_EQ(net.connect_wifi("Office", std::nullopt).error().text, "A password is required to join Office");
    ASSERT_TRUE(net.connect_wifi("Office", vesk::SecretString("office-pass")));
    EXPECT_TRUE(network("Office").in_use);
    EXPECT_FALSE(network("Home").in_use);
    // Home has a saved secret: no password needed to go back.
    ASSERT_TRUE(net.connect_wifi("Home", std::nullopt));
    auto profiles = net.list_saved_network_profiles().value();
    // Two profiles come from the fixture and one from joining Office; going back to Home reuses
    // its own. The check is fatal because profiles[2] would read past the end of a shorter list.
    ASSERT_EQ(profiles.size(), 3u);
    EXPECT_EQ(profiles[2].name, "Office");
    EXPECT_EQ(profiles[2].type, "802-11-wireless");
    // The same call without a password was refused above. It passes now because the first
    // successful join saved the secret.
    ASSERT_TRUE(net.connect_wifi("Office", std::nullopt));
}

TEST_F(NetworkTest, CaptivePortalNetworkAsksForSignIn)
{
    // No portal is reported while Home is joined, although Cafe and its portal are already in the
    // scan list.
    EXPECT_FALSE(net.captive_portal_uri());
    ASSERT_TRUE(net.connect_wifi("Cafe", std::nullopt));
    EXPECT_EQ(net.get_connectivity(), 2);
    // The address is the portal entry of the network that is joined, passed on unchanged.
    EXPECT_EQ(net.captive_portal_uri(), "http://portal.cafe.example/login");
    auto report = net.connection_diagnostics().value();
    // This is the text form of the condition that get_connectivity reports as 2.
    EXPECT_EQ(report.nm_state, "connected (site only)");
    EXPECT_EQ(report.device, "wlan0");
    EXPECT_FALSE(report.notes.empty());
}

TEST_F(NetworkTest, RadiosAndAirplaneMode)
{
    ASSERT_TRUE(net.set_airplane_mode(true));
    auto radios = net.get_radio_state().value();
    EXPECT_TRUE(radios.airplane_mode);
    EXPECT_FALSE(radios.wifi_enabled);
    // The modem is disabled in the fixture but still counts as present: having the hardware and
    // using it are separate answers.
    EXPECT_TRUE(radios.mobile_hardware_present);
    // With the radio off the scan list is empty, but the call still succeeds.
    EXPECT_TRUE(net.list_wifi_networks().value().empty());
    EXPECT_EQ(net.get_wifi(), false);
    EXPECT_EQ(net.get_connectivity(), 1);
    // The fixture's hotspot has no name or password either, so this text also shows that airplane
    // mode is checked before the configuration.
    EXPECT_EQ(net.set_hotspot(true).error().text, "Airplane mode is on; turn it off to use the hotspot");
    ASSERT_TRUE(net.set_airplane_mode(false));
    // Leaving airplane mode brings Wi-Fi back without a call to set_wifi.
    EXPECT_EQ(net.get_wifi(), true);

    ASSERT_TRUE(net.set_wifi(false));
    // Home is in the fixture with a saved secret, so the switch is the one thing left that can
    // refuse this join.
    EXPECT_EQ(net.connect_wifi("Home", std::nullopt).error().text, "Wi-Fi is off");
    ASSERT_TRUE(net.set_wifi(true));
}

// The network in use, when one is.
std::optional<std::string> joined(SimNetwork& net)
{
    // The list is empty while Wi-Fi is off, so "off" and "on but not joined" both come out as
    // nullopt. The test below relies on this for its check between the two switches.
    const auto networks = net.list_wifi_networks().value();
    for (const auto& network : networks)
        if (network.in_use)
            return network.ssid;
    return std::nullopt;
}

// Wi-Fi turned off and on again, by its switch or by airplane mode, rejoins
// the saved network with automatic connection that was connected last, as
// NetworkManager does; without one it stays unjoined.
TEST_F(NetworkTest, WiFiComingOnRejoinsTheLastConnectedSavedNetwork)
{
    // One history and its outcome: before prepares the connections, by_airplane_mode picks which
    // switch goes off and on, and rejoined is the expected network, or nullopt when Wi-Fi should
    // stay unjoined.
    struct Case {
        const char* name;
        std::function<void(SimNetwork&)> before;
        bool by_airplane_mode;
        std::optional<std::string> rejoined;
    };
    const Case cases[] = {
        {"joined at the start", [](SimNetwork&) {}, false, "Home"},
        {"joined at the start, airplane mode", [](SimNetwork&) {}, true, "Home"},
        {"joined since", [](SimNetwork& n) { ASSERT_TRUE(n.connect_wifi("Office", vesk::SecretString("office-pass"))); },
         false, "Office"},
        {"an open network joined since", [](SimNetwork& n) { ASSERT_TRUE(n.connect_wifi("Cafe", std::nullopt)); }, true,
         "Cafe"},
        // The last one connected does not connect by itself: the one before
        // it does.
        {"the last one without automatic connection",
         [](SimNetwork& n) {
             // Office is joined first and Home after it, so Home is the latest. Once Home loses
             // automatic connection, the search has to go one step back and land on Office.
             ASSERT_TRUE(n.connect_wifi("Office", vesk::SecretString("office-pass")));
             ASSERT_TRUE(n.connect_wifi("Home", std::nullopt));
             ASSERT_TRUE(n.set_network_autoconnect("u-home", false));
         },
         false, "Office"},
        {"none with automatic connection", [](SimNetwork& n) { ASSERT_TRUE(n.set_network_autoconnect("u-home", false)); },
         false, std::nullopt},
        {"its profile forgotten", [](SimNetwork& n) { ASSERT_TRUE(n.forget_network_profile("u-home")); }, true,
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A machine for each case, hiding the fixture's own, because profiles and the record of
        // past connections would otherwise carry over into the next case.
        auto machine = sim::testing::machine_from(network_fixture());
        SimNetwork n(machine);
        // A failed ASSERT inside before leaves only that lambda. The loop then still runs the rest
        // of the case, with the test already marked as failed.
        c.before(n);
        ASSERT_TRUE(c.by_airplane_mode ? n.set_airplane_mode(true) : n.set_wifi(false));
        // Makes sure the network was really left; otherwise a switch that did nothing would pass
        // the check after it.
        EXPECT_EQ(joined(n), std::nullopt);
        ASSERT_TRUE(c.by_airplane_mode ? n.set_airplane_mode(false) : n.set_wifi(true));
        EXPECT_EQ(joined(n), c.rejoined);
        // Asking for Wi-Fi on while it is on joins nothing anew.
        ASSERT_TRUE(n.set_wifi(true));
        EXPECT_EQ(joined(n), c.rejoined);
    }
}

TEST_F(NetworkTest, WiredStateAndSwitch)
{
    // The result wraps an optional: the outer layer tells whether the network service answered,
    // the inner one whether there is a wired device.
    auto wired = net.get_wired().value();
    ASSERT_TRUE(wired.has_value());
    EXPECT_EQ(wired->interface, "eth0");
    EXPECT_TRUE(wired->enabled);
    EXPECT_FALSE(wired->connection.has_value());  // no cable
    ASSERT_TRUE(net.set_wired(false));
    EXPECT_FALSE(net.get_wired().value()->enabled);

    // Absence comes in two forms. A network section without a wired device gives an empty
    // optional, and only switching it is an error; a state with no network section at all fails
    // even the read.
    auto no_wire = sim::testing::machine_from(R"({"network": {"wifi": {"enabled": true}}})");
    SimNetwork bare(no_wire);
    EXPECT_EQ(bare.get_wired().value(), std::nullopt);
    EXPECT_EQ(bare.set_wired(true).error().text, "No wired network device");
    auto nothing = sim::testing::machine_from("{}");
    EXPECT_EQ(SimNetwork(nothing).get_wired().error().text, "NetworkManager is not running");
}

TEST_F(NetworkTest, HotspotNeedsAValidConfiguration)
{
    EXPECT_EQ(net.set_hotspot(true).error().text,
              "The hotspot is not configured yet; set its name and password first.");
    // "short" has five characters and the minimum is eight. The refused configuration must not be
    // stored as usable, so the valid one below is given in full.
    HotspotConfiguration weak{"Vesk Hotspot", vesk::SecretString("short"), 0};
    EXPECT_EQ(net.configure_hotspot(weak).error().text, "Hotspot password must be at least 8 characters");
    HotspotConfiguration good{"Vesk Hotspot", vesk::SecretString("long enough"), 2};
    // Configuring also starts the hotspot: it is active on the next line without a call to
    // set_hotspot.
    ASSERT_TRUE(net.configure_hotspot(good));
    EXPECT_TRUE(net.get_radio_state().value().hotspot_active);
    // The hotspot takes over Wi-Fi, so the joined network is left.
    EXPECT_FALSE(network("Home").in_use);
    auto clients = net.list_hotspot_clients().value();
    // Fatal because both entries are read by index below. The second client has no signal in the
    // fixture and must come out as unknown, not as zero.
    ASSERT_EQ(clients.size(), 2u);
    EXPECT_EQ(clients[0].signal, std::optional<std::int16_t>(-50));
    EXPECT_FALSE(clients[1].signal.has_value());
    // Off and on again without a new configuration: the stored name and password digest are enough
    // to start it.
    ASSERT_TRUE(net.set_hotspot(false));
    ASSERT_TRUE(net.set_hotspot(true));
    // The password is kept only as a digest.
    auto stored = machine->query<std::string>("test", [](const sim::Json& s) -> vesk::Result<std::string> {
        return s["network"]["hotspot"]["password"].get<std::string>();
    });
    // Searching for the plain text anywhere in the value keeps the check independent of how the
    // digest is written.
    EXPECT_EQ(stored->find("long enough"), std::string::npos);
}

TEST(NetworkSparse, HotspotStartsOnAMachineThatListsNoNetworks)
{
    // No network list at all: starting the hotspot adds one, which must not
    // disturb the hotspot record being written.
    auto machine = sim::testing::machine_from(
        R"({"network": {"wifi": {"enabled": true}, "hotspot": {"ssid": "Vesk", "password": "digest"}}})");
    SimNetwork net(machine);
    // The record already holds a name and a password, so the hotspot counts as configured without
    // a configure_hotspot call.
    ASSERT_TRUE(net.set_hotspot(true));
    EXPECT_TRUE(net.get_radio_state().value().hotspot_active);
}

// The password is plain text here and becomes a SecretString in the loop, so that a failure can
// print it.
struct HotspotCase {
    std::string ssid;
    std::string password;
    std::uint8_t band;
    std::string error;  // empty: valid
};

TEST(HotspotConfigurationTest, ValidatesAndEncodesTheJoinCode)
{
    // The lengths sit on both sides of each limit where it matters: a name of 32 bytes passes and
    // 33 fails, a password of 8 characters passes, 7 and 64 fail. The name with a NUL needs its
    // explicit length of 5, as a string built from the bare literal would stop at "Ve" and be
    // valid. The password with a tab has 9 characters, so it passes the length check and fails on
    // the tab alone.
    const HotspotCase cases[] = {
        {"Vesk", "12345678", 0, ""},
        {"", "12345678", 0, "Hotspot name is required"},
        {std::string(33, 'n'), "12345678", 0, "Hotspot name must be at most 32 bytes"},
        {std::string(32, 'n'), "12345678", 0, ""},
        {std::string("Ve\0sk", 5), "12345678", 0, "Hotspot name cannot contain a NUL byte"},
        {"Vesk", "1234567", 0, "Hotspot password must be at least 8 characters"},
        {"Vesk", std::string(64, 'p'), 0, "Hotspot password must be at most 63 characters"},
        {"Vesk", "tab\there1", 0, "Hotspot password may only use printable ASCII characters"},
        {"Vesk", "12345678", 3, "Unsupported hotspot band"},
    };
    for (const auto& c : cases) {
        HotspotConfiguration config{c.ssid, vesk::SecretString(c.password), c.band};
        auto status = config.validate();
        // A valid configuration is turned into an empty text, which lets one comparison cover both
        // outcomes.
        EXPECT_EQ(status ? "" : status.error().text, c.error) << c.ssid << "/" << c.password;
    }
    // In the code, semicolons separate the fields and colons end their labels, so these characters
    // and the backslash itself are escaped inside a value. My;Net becomes My\;Net, and pa:ss\word
    // becomes pa\:ss\\word.
    HotspotConfiguration config{"My;Net", vesk::SecretString("pa:ss\\word"), 1};
    EXPECT_EQ(config.qr_payload(), "WIFI:T:WPA;S:My\\;Net;P:pa\\:ss\\\\word;;");
}

TEST_F(NetworkTest, ProfilesIpv4AndPolicy)
{
    auto home = net.connection_profile_settings("u-home").value();
    ASSERT_TRUE(home.ipv4.has_value());
    EXPECT_TRUE(home.ipv4->automatic);
    EXPECT_EQ(home.metered, 0);
    EXPECT_EQ(home.mac_policy, 2);
    // The policy number of the fixture's profile comes back here as current_policy.
    EXPECT_EQ(home.current_policy, std::optional<std::uint8_t>(7));
    auto wired = net.connection_profile_settings("u-wired").value();
    // The wired device has an address in the fixture, but its profile has no ipv4 entry. The
    // settings are read from the profile, so they are empty.
    EXPECT_FALSE(wired.ipv4.has_value());

    ASSERT_TRUE(net.configure_ipv4("u-wired", false, {"10.0.0.9", "10.0.1.9/16"}, "10.0.0.1", {"1.1.1.1"}));
    wired = net.connection_profile_settings("u-wired").value();
    ASSERT_TRUE(wired.ipv4.has_value());
    EXPECT_EQ(wired.ipv4->addresses, (std::vector<std::string>{"10.0.0.9/24", "10.0.1.9/16"}));
    EXPECT_EQ(wired.ipv4->gateway, "10.0.0.1");

    // A patch changes only what it sets. mac_policy is left out here and must still read 2
    // afterwards, while opaque replaces the policy number 7 with 9.
    PolicyPatch patch;
    patch.metered = 1;
    patch.proxy = PolicyPatch::ProxyChange::Set;
    patch.proxy_url = "http://wpad.example/proxy.pac";
    patch.opaque = 9;
    ASSERT_TRUE(net.configure_connection_policy_patch("u-home", patch));
    home = net.connection_profile_settings("u-home").value();
    EXPECT_EQ(home.metered, 1);
    EXPECT_EQ(home.mac_policy, 2);
    EXPECT_EQ(home.proxy_url, "http://wpad.example/proxy.pac");
    EXPECT_EQ(home.current_policy, std::optional<std::uint8_t>(9));
    // Starts from an empty patch so that the earlier values are not sent again. Clear is a value
    // of its own because a patch without a URL could also mean that the proxy stays as it is.
    patch = PolicyPatch{};
    patch.proxy = PolicyPatch::ProxyChange::Clear;
    ASSERT_TRUE(net.configure_connection_policy_patch("u-home", patch));
    EXPECT_FALSE(net.connection_profile_settings("u-home")->proxy_url.has_value());

    ASSERT_TRUE(net.set_network_autoconnect("u-home", false));
    // Forgetting the profile of the joined network also leaves that network. Home stays in the
    // scan list, which is why it can still be looked up below.
    ASSERT_TRUE(net.forget_network_profile("u-home"));
    EXPECT_EQ(net.list_saved_network_profiles().value().size(), 1u);
    EXPECT_FALSE(network("Home").in_use);
}

// One refused call: what names the case in a failure message, and error is the full expected text.
struct NetworkRefusal {
    const char* what;
    std::function<vesk::Status(SimNetwork&)> call;
    std::string error;
};

TEST_F(NetworkTest, RefusesBadInput)
{
    PolicyPatch bad_proxy;
    bad_proxy.proxy = PolicyPatch::ProxyChange::Set;
    bad_proxy.proxy_url = "file:///etc/passwd";
    PolicyPatch bad_metered;
    bad_metered.metered = 3;
    // The gateway and DNS cases ask for automatic addressing, so the rule that a manual setup
    // needs an address cannot refuse them first. The profile clash uses the name of a Wi-Fi
    // profile: names must differ across connection types. The lambdas that capture by reference
    // use the two patches above, which live until the loop is done.
    const NetworkRefusal cases[] = {
        {"unknown ssid", [](SimNetwork& n) { return n.connect_wifi("Nope", std::nullopt); },
         "No Wi-Fi network named Nope is in range"},
        {"enterprise as psk", [](SimNetwork& n) { return n.connect_wifi("Campus", vesk::SecretString("x")); },
         "Campus uses enterprise sign-in; set it up as enterprise Wi-Fi"},
        {"unknown profile", [](SimNetwork& n) { return n.set_network_autoconnect("u-x", true); },
         "No saved connection profile with UUID u-x"},
        {"forget unknown", [](SimNetwork& n) { return n.forget_network_profile("u-x"); },
         "No saved connection profile with UUID u-x"},
        {"bad address", [](SimNetwork& n) { return n.configure_ipv4("u-wired", false, {"10.0.0.256"}, {}, {}); },
         "10.0.0.256 is not an IPv4 address"},
        {"bad prefix", [](SimNetwork& n) { return n.configure_ipv4("u-wired", false, {"10.0.0.1/33"}, {}, {}); },
         "10.0.0.1/33 is not an IPv4 address"},
        {"bad gateway", [](SimNetwork& n) { return n.configure_ipv4("u-wired", true, {}, "gw", {}); },
         "Gateway gw is not an IPv4 address"},
        {"bad dns", [](SimNetwork& n) { return n.configure_ipv4("u-wired", true, {}, {}, {"1.1.1"}); },
         "DNS server 1.1.1 is not an IPv4 address"},
        {"manual without address", [](SimNetwork& n) { return n.configure_ipv4("u-wired", false, {}, {}, {}); },
         "A manual IPv4 setup needs at least one address"},
        {"proxy scheme", [&](SimNetwork& n) { return n.configure_connection_policy_patch("u-home", bad_proxy); },
         "The proxy address must be an http:// or https:// URL"},
        {"metered range", [&](SimNetwork& n) { return n.configure_connection_policy_patch("u-home", bad_metered); },
         "Unsupported metered setting"},
        {"unknown vpn", [](SimNetwork& n) { return n.set_vpn_connection("Nope", true); },
         "No VPN connection named Nope"},
        {"vpn fails", [](SimNetwork& n) { return n.set_vpn_connection("Broken", true); }, "TLS handshake failed"},
        {"mobile locked", [](SimNetwork& n) { return n.set_mobile_broadband(true); },
         "The SIM is locked; unlock it with its PIN first."},
        {"apn empty", [](SimNetwork& n) { return n.create_mobile_profile("Carrier", ""); },
         "An access point name (APN) is required"},
        {"apn odd", [](SimNetwork& n) { return n.create_mobile_profile("Carrier", "in ter;net"); },
         "in ter;net is not a valid access point name"},
        {"profile clash", [](SimNetwork& n) { return n.create_mobile_profile("Home", "internet"); },
         "A connection profile named Home already exists"},
    };
    // The cases share one machine without a reset, so each relies on the earlier refusals having
    // left the state usable.
    for (const auto& c : cases) {
        auto status = c.call(net);
        // Fatal because the next line reads the error, which exists only when the call was
        // refused.
        ASSERT_FALSE(status) << c.what;
        EXPECT_EQ(status.error().text, c.error) << c.what;
    }
}

TEST_F(NetworkTest, VpnNeedsACarrierAndMobileProfilesAreSaved)
{
    ASSERT_TRUE(net.set_vpn_connection("Work VPN", true));
    EXPECT_TRUE(net.list_vpn_connections().value()[0].active);
    ASSERT_TRUE(net.set_vpn_connection("Work VPN", false));
    // The cable is unplugged in the fixture, so Wi-Fi was the only connection and turning it off
    // leaves nothing to carry the VPN. The VPN was switched off first, which makes the next call a
    // new attempt to connect.
    ASSERT_TRUE(net.set_wifi(false));
    EXPECT_EQ(net.set_vpn_connection("Work VPN", true).error().text, "No network connection to carry the VPN");

    // Saving a mobile profile works although the modem is disabled and the SIM locked; only
    // turning mobile broadband on needs the PIN.
    ASSERT_TRUE(net.create_mobile_profile("Carrier", "internet.carrier.example"));
    auto profiles = net.list_saved_network_profiles().value();
    // A new profile is added at the end of the list, so the last entry is the one just made.
    EXPECT_EQ(profiles.back().name, "Carrier");
    EXPECT_EQ(profiles.back().type, "gsm");
}

// Adds a complete enterprise profile that the simulated Campus network accepts; the refusal test
// spoils one detail of it at a time.
class EnterpriseTest : public NetworkTest {
protected:
    EnterpriseProfile profile()
    {
        EnterpriseProfile p;
        p.profile_name = "Campus";
        p.ssid = "Campus";
        p.identity = "ada@uni.example";
        // Has to be a real certificate on disk, because connecting reads the file and checks that
        // it holds one. The path starts at the source directory, so the tests do not depend on
        // where they are run.
        p.ca_path = std::string(vesk_test_source_dir()) + "/tests/fixtures/org-ca.pem";
        // The error texts below show the numbering: 0 is PEAP, 2 is EAP-TLS, and 3 is refused as
        // unsupported.
        p.method = 0;
        p.phase2 = "mschapv2";
        // Identity and password match the single account listed for Campus in the fixture.
        p.password = vesk::SecretString("lovelace");
        return p;
    }
};

TEST_F(EnterpriseTest, ConnectsWithTheServersCredentials)
{
    ASSERT_TRUE(net.connect_enterprise_wifi(profile()));
    EXPECT_TRUE(network("Campus").in_use);
    auto profiles = net.list_saved_network_profiles().value();
    EXPECT_EQ(profiles.back().name, "Campus");
    // A second connect updates the profile instead of adding one.
    ASSERT_TRUE(net.connect_enterprise_wifi(profile()));
    // The list was read before the second connect, so an equal size means that nothing was added.
    EXPECT_EQ(net.list_saved_network_profiles().value().size(), profiles.size());
}

TEST_F(EnterpriseTest, RefusesIncompleteOrWrongProfiles)
{
    // One fault: edit changes a valid profile in place, and error is the text that fault alone
    // should cause.
    struct Case {
        const char* what;
        std::function<void(EnterpriseProfile&)> edit;
        std::string error;
    };
    const std::string missing = "/nonexistent/ca.pem";
    // A file that can be read but holds no certificate, so that this case gets past the read check
    // which the missing path fails.
    const std::string not_cert = std::string(vesk_test_source_dir()) + "/CMakeLists.txt";
    // The inner method is matched with its case, so MSCHAPV2 is refused where mschapv2 passes. The
    // password "babbage" is well formed and is turned down by the account check, not by the checks
    // on the profile itself.
    const Case cases[] = {
        {"no name", [](EnterpriseProfile& p) { p.profile_name.clear(); }, "A profile name is required"},
        {"no identity", [](EnterpriseProfile& p) { p.identity.clear(); }, "An identity is required"},
        {"no ca", [](EnterpriseProfile& p) { p.ca_path.clear(); }, "An organisation CA certificate is required"},
        {"missing ca", [&](EnterpriseProfile& p) { p.ca_path = missing; },
         "The CA certificate " + missing + " cannot be read"},
        {"not a cert", [&](EnterpriseProfile& p) { p.ca_path = not_cert; },
         "The CA certificate " + not_cert + " is not a certificate"},
        {"method", [](EnterpriseProfile& p) { p.method = 3; }, "Unsupported EAP method"},
        {"inner", [](EnterpriseProfile& p) { p.phase2 = "pap"; }, "Unsupported inner authentication for PEAP: pap"},
        {"upper inner", [](EnterpriseProfile& p) { p.phase2 = "MSCHAPV2"; },
         "Unsupported inner authentication for PEAP: MSCHAPV2"},
        {"no password", [](EnterpriseProfile& p) { p.password.clear(); }, "PEAP needs a password"},
        {"tls no cert", [](EnterpriseProfile& p) { p.method = 2; }, "EAP-TLS needs a client certificate"},
        {"wrong password", [](EnterpriseProfile& p) { p.password.assign("babbage"); },
         "The network refused the credentials of ada@uni.example"},
        {"psk network", [](EnterpriseProfile& p) { p.ssid = "Home"; }, "Home does not use enterprise sign-in"},
    };
    for (const auto& c : cases) {
        // A new copy for each case, so that the faults do not add up.
        auto p = profile();
        c.edit(p);
        auto status = net.connect_enterprise_wifi(p);
        ASSERT_FALSE(status) << c.what;
        EXPECT_EQ(status.error().text, c.error) << c.what;
    }
}

TEST(NetworkState, JoinedNetworkSurvivesARestart)
{
    sim::testing::TempDir dir;
    auto file = dir.path() / "sim-machine.json";
    {
        // The inner block ends the first backend, and its hold on the machine, before the file is
        // opened again. What is found afterwards must come from the file.
        SimNetwork net(sim::testing::machine_in_file(network_fixture(), file));
        ASSERT_TRUE(net.connect_wifi("Office", vesk::SecretString("office-pass")));
    }
    SimNetwork again(sim::Machine::open(file, sim::Delays::none()).value());
    // The joined network is listed first, so finding Office here shows that it is still joined.
    // The three profiles are the two from the fixture and the one saved by joining.
    EXPECT_EQ(again.list_wifi_networks().value()[0].ssid, "Office");
    EXPECT_EQ(again.list_saved_network_profiles().value().size(), 3u);
}

// The scan list is kept between reads while the machine stays as it was; a
// change by another process (a second machine on the same file) shows at
// the next read all the same.
TEST(NetworkState, ScanListFollowsAChangeMadeElsewhere)
{
    sim::testing::TempDir dir;
    auto file = dir.path() / "sim-machine.json";
    SimNetwork net(sim::testing::machine_in_file(network_fixture(), file));
    auto ssids = [&] {
        std::vector<std::string> out;
        auto list = net.list_wifi_networks().value();
        for (const auto& n : list)
            out.push_back(n.ssid);
        return out;
    };
    // This first read is needed: it gives the backend a list to keep, and without it the later
    // check could not show that an outdated list is dropped.
    ASSERT_EQ(ssids(), (std::vector<std::string>{"Home", "Campus", "Office", "Cafe", "Weak"}));
    auto elsewhere = sim::Machine::open(file, sim::Delays::none()).value();
    ASSERT_TRUE(elsewhere->change("test.stronger", [](sim::Json& state) -> vesk::Status {
        // Entry 4 is Weak. Going from 10 to 95 puts it ahead of Campus at 90, but still behind
        // Home, which leads because it is joined.
        state["network"]["wifi_networks"][4]["strength"] = 95;
        return {};
    }));
    EXPECT_EQ(ssids(), (std::vector<std::string>{"Home", "Weak", "Campus", "Office", "Cafe"}));
    EXPECT_EQ(net.list_wifi_networks().value()[1].signal, 3);
}

} // namespace
