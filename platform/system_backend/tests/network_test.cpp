/*
 * Runs the network service from system_services against a mock NetworkManager on a test bus and
 * compares its answers, including error sentences, with the state the mock holds. The fixture
 * starts the bus, then the mock, then builds the services; tests that need a radio or networks add
 * them through the mock's own interface before asking the service. Changes are checked from the
 * other side too, by reading the mock's properties or recorded calls over the bus. The last test
 * sets itself up without the fixture, because its mock must be started with a log file.
 */
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>

#include <fmt/format.h>

#include <gtest/gtest.h>

#include "base/testing/temp_dir.hpp"
#include "bus_fixture.hpp"
#include "system_backend/services.hpp"

namespace system_backend {
namespace {

using testing::MockBus;
using namespace testing::network_mock;


// GoogleTest builds a new fixture for each test, so devices, access points and profiles do not
// carry over. Members are destroyed in reverse order, so the services go before the bus they were
// built on.
struct NetworkMock : ::testing::Test {
    void SetUp() override
    {
        bus = MockBus::start();
        // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests use bus
        // without checking it again.
        ASSERT_TRUE(bus);
        ASSERT_TRUE(bus->start_template("networkmanager", nm));
        services = system_services({.call_timeout = std::chrono::seconds(10)});
    }
    std::string add_wifi()
    {
        std::string device;
        // The reply is the new device's object path. It is kept as a string because add_ap and the
        // mock's other helpers take it back in that form.
        bus->call(nm, "/org/freedesktop", mock, "AddWiFiDevice", std::string("wlan"), std::string("wlan0"), activated)
            .operator>>(device);
        return device;
    }
    void add_ap(const std::string& device, const std::string& name, const std::string& ssid, std::uint8_t strength,
                std::uint32_t security)
    {
        // Hardware address, mode, frequency and bit rate are the same for every access point, so
        // tests can differ only in name, SSID, strength and security. The integer types are
        // spelled out because sdbus derives the D-Bus signature from them: a plain int would be
        // sent as a signed value.
        bus->call(nm, "/org/freedesktop", mock, "AddAccessPoint", device, name, ssid, std::string("00:11:22:33:44:55"),
                  std::uint32_t{2}, std::uint32_t{2437}, std::uint32_t{54000}, strength, security);
    }
    // Reads the mock directly instead of asking the service, so a change is judged by its effect
    // and not by the code that made it.
    bool manager_flag(const std::string& name) { return bus->property(nm, nm_path, nm, name).get<bool>(); }

    std::unique_ptr<MockBus> bus;
    os_actions::Services services;
};

TEST_F(NetworkMock, TheScanListShowsEachNetworkOnceStrongestFirst)
{
    auto device = add_wifi();
    // Cafe is offered twice, at 30 and at 60, and must come out as one entry. Home at 80 was added
    // between the two, so the expected order cannot come from the order of adding.
    add_ap(device, "ap1", "Cafe", 30, 0);
    add_ap(device, "ap2", "Home", 80, wpa_psk);
    add_ap(device, "ap3", "Cafe", 60, 0);
    auto networks = services.network->list_wifi_networks();
    ASSERT_TRUE(networks) << networks.error().text;
    // Fatal on purpose: the lines below index both entries.
    ASSERT_EQ(networks->size(), 2u);
    EXPECT_EQ((*networks)[0].ssid, "Home");
    EXPECT_TRUE((*networks)[0].secured);
    EXPECT_EQ((*networks)[0].security_kind, static_cast<std::uint8_t>(os_actions::network::SecurityKind::WpaPersonal));
    // The signal is a coarse level, not the percentage given to the mock: 80 is shown as 3, and
    // Cafe as 2.
    EXPECT_EQ((*networks)[0].signal, 3);
    EXPECT_EQ((*networks)[1].ssid, "Cafe");
    EXPECT_FALSE((*networks)[1].secured);
    EXPECT_EQ((*networks)[1].signal, 2);
}

TEST_F(NetworkMock, WifiAndAirplaneModeAreTheRadioSwitches)
{
    add_wifi();
    ASSERT_EQ(services.network->get_wifi(), true);
    // One switch has to turn off both radios, Wi-Fi and mobile broadband, so both manager
    // properties are read back.
    ASSERT_TRUE(services.network->set_airplane_mode(true));
    EXPECT_FALSE(manager_flag("WirelessEnabled"));
    EXPECT_FALSE(manager_flag("WwanEnabled"));
    EXPECT_TRUE(services.network->get_radio_state()->airplane_mode);
    EXPECT_TRUE(services.network->list_wifi_networks()->empty());
    ASSERT_TRUE(services.network->set_airplane_mode(false));
    EXPECT_TRUE(manager_flag("WirelessEnabled"));
    ASSERT_TRUE(services.network->set_wifi(false));
    EXPECT_FALSE(manager_flag("WirelessEnabled"));
    // No access point was added here, yet the answer is not that Home is out of range: a radio
    // that is off is reported ahead of a missing network.
    EXPECT_EQ(services.network->connect_wifi("Home", std::nullopt).error().text, "Wi-Fi is off");
}

TEST_F(NetworkMock, JoiningAddsAProfileWithThePasswordAndActivatesIt)
{
    auto device = add_wifi();
    add_ap(device, "ap2", "Home", 80, wpa_psk);
    // These two attempts must fail without asking NetworkManager to join: the count further down
    // expects one AddAndActivateConnection in all, which belongs to the attempt that succeeds.
    EXPECT_EQ(services.network->connect_wifi("Home", std::nullopt).error().text, "A password is required to join Home");
    EXPECT_EQ(services.network->connect_wifi("Elsewhere", vesk::SecretString("x")).error().text,
              "No Wi-Fi network named Elsewhere is in range");
    ASSERT_TRUE(services.network->connect_wifi("Home", vesk::SecretString("correct horse")));
    auto calls = bus->calls(nm, nm_path);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "AddAndActivateConnection"), 1);
    auto active = bus->property(nm, nm_path, nm, "ActiveConnections").get<std::vector<sdbus::ObjectPath>>();
    EXPECT_EQ(active.size(), 1u);

    // The join has to leave exactly one saved profile. Its UUID is then used to forget it, and an
    // unknown UUID must give an error instead of passing silently.
    auto saved = services.network->list_saved_network_profiles();
    ASSERT_TRUE(saved) << saved.error().text;
    ASSERT_EQ(saved->size(), 1u);
    EXPECT_EQ(saved->front().type, "802-11-wireless");
    ASSERT_TRUE(services.network->forget_network_profile(saved->front().uuid));
    EXPECT_TRUE(services.network->list_saved_network_profiles()->empty());
    EXPECT_EQ(services.network->forget_network_profile("nope").error().text,
              "No saved connection profile with UUID nope");
}

// NetworkManager takes the request at once and settles it later: the mock's
// join leaves the connection activating and, a moment on, ends it as the
// case says, with the device's reason for a failure.
std::string settling_join(std::uint32_t end_state, std::uint32_t reason)
{
    // With end_state 4 and reason 7 the profile is named joined4_7, the state is set to 4 and the
    // reason to (30, 7). The pair keeps names apart on a mock shared by several cases, so a new
    // case needs a new pair. Settle binds its values as default arguments, so it does not look
    // them up when the timer fires after 300 ms, and returning False keeps the timer from
    // repeating. A literal brace added to this Python text must be doubled for fmt.
    return fmt::format(R"(import dbus, dbusmock
from gi.repository import GLib
dev, ap = args[1], args[2]
ssid = ''.join(chr(b) for b in args[0]['802-11-wireless']['ssid'])
conn = self.AddWiFiConnection(dev, 'joined{0}_{1}', ssid, '')
active = self.AddActiveConnection([dev], conn, ap, 'joining{0}_{1}', dbus.UInt32(1))
def settle(active=active, dev=dev, get=dbusmock.get_object, u=dbus.UInt32):
    get(active).Set('org.freedesktop.NetworkManager.Connection.Active', 'State', u({0}))
    get(dev).Set('org.freedesktop.NetworkManager.Device', 'StateReason', (u(30), u({1})))
    return False
GLib.timeout_add(300, settle)
ret = (dbus.ObjectPath(conn), dbus.ObjectPath(active))
)",
                       end_state, reason);
}

TEST_F(NetworkMock, AJoinIsReportedOnlyOnceTheNetworkAnswers)
{
    struct Case {
        const char* name;
        std::uint32_t end_state;
        std::uint32_t reason;
        std::optional<std::string> error;  // none: joined
    };
    constexpr std::uint32_t deactivated = 4;
    // The three failures end in the same state, so the device's reason alone picks the sentence: 7
    // and 8 blame the password, 53 gives the general one.
    const Case cases[] = {
        {"joined", 2, 0, std::nullopt},
        {"wrong password", deactivated, 7, "The password for Home was not accepted"},
        {"handshake refused", deactivated, 8, "The password for Home was not accepted"},
        {"network gone", deactivated, 53, "Could not connect to Home"},
    };
    auto device = add_wifi();
    add_ap(device, "ap2", "Home", 80, wpa_psk);
    for (const auto& c : cases) {
        // Replaces the template's method before each join. The input signature is settings, device
        // and access point, matching args[0] to args[2] in the Python code; the output is the
        // profile's path and the active connection's path.
        bus->add_method(nm, nm_path, nm, "AddAndActivateConnection", "a{sa{sv}}oo", "oo",
                        settling_join(c.end_state, c.reason));
        auto joined = services.network->connect_wifi("Home", vesk::SecretString("correct horse"));
        if (!c.error) {
            ASSERT_TRUE(joined) << c.name << ": " << joined.error().text;
            // Read as soon as connect_wifi returns. The mock starts the connection in state 1 and
            // moves it to 2 after 300 ms, so finding 2 shows that the call waited for the outcome.
            auto active = bus->property(nm, nm_path, nm, "ActiveConnections").get<std::vector<sdbus::ObjectPath>>();
            ASSERT_FALSE(active.empty()) << c.name;
            EXPECT_EQ(bus->property(nm, active.back(), "org.freedesktop.NetworkManager.Connection.Active", "State")
                          .get<std::uint32_t>(),
                      2u)
                << c.name << ": reported before the connection was up";
        } else {
            ASSERT_FALSE(joined) << c.name;
            EXPECT_EQ(joined.error().text, *c.error) << c.name;
        }
    }
}

TEST_F(NetworkMock, ManualIpv4IsWrittenToTheProfile)
{
    auto device = add_wifi();
    add_ap(device, "ap2", "Home", 80, wpa_psk);
    // The profile is put into the mock directly, so this test does not depend on joining.
    bus->call(nm, "/org/freedesktop", mock, "AddWiFiConnection", device, std::string("home"), std::string("Home"),
              std::string("wpa-psk"));
    auto uuid = services.network->list_saved_network_profiles()->front().uuid;
    // 300 is above the 255 an IPv4 octet can hold. The error names the address without its /24
    // prefix.
    EXPECT_EQ(services.network->configure_ipv4(uuid, false, {"192.168.1.300/24"}, std::nullopt, {}).error().text,
              "192.168.1.300 is not an IPv4 address");
    ASSERT_TRUE(services.network->configure_ipv4(uuid, false, {"192.168.1.20/24"}, "192.168.1.1", {"9.9.9.9"}));
    // Read back through the service: the false passed above must return as automatic being false,
    // with address, gateway and DNS server unchanged.
    auto settings = services.network->connection_profile_settings(uuid);
    ASSERT_TRUE(settings) << settings.error().text;
    ASSERT_TRUE(settings->ipv4);
    EXPECT_FALSE(settings->ipv4->automatic);
    EXPECT_EQ(settings->ipv4->addresses, std::vector<std::string>{"192.168.1.20/24"});
    EXPECT_EQ(settings->ipv4->gateway, "192.168.1.1");
    EXPECT_EQ(settings->ipv4->dns, std::vector<std::string>{"9.9.9.9"});
}

TEST_F(NetworkMock, WithoutNetworkManagerTheAnswerIsUnavailable)
{
    // The services were built while the mock was running, so this covers a NetworkManager that
    // disappears later. The dispatcher must give the same sentence as the network service.
    bus->stop(nm);
    EXPECT_EQ(services.network->get_wifi().error().text, "Networking is unavailable on this device");
    EXPECT_EQ(services.dispatcher->set_wifi(true).error().text, "Networking is unavailable on this device");
}

// The calls the mock logged from byte `from` of its log on, each with how
// often it came (the mock's own signals left out).
std::map<std::string, int> calls_logged(const std::filesystem::path& log, std::streamoff from)
{
    // Each key is the text after a line's first space, so "12.5 GetDevices" counts as GetDevices.
    // Arguments stay in the key, which keeps GetAll on two objects apart. A line without a space
    // is counted whole, because npos + 1 wraps to 0.
    std::map<std::string, int> calls;
    std::ifstream lines(log);
    lines.seekg(from);
    for (std::string line; std::getline(lines, line);)
        if (auto text = line.substr(line.find(' ') + 1); !text.starts_with("emit "))
            ++calls[text];
    return calls;
}

// One reading asks NetworkManager about each thing once however many of the
// reads need it; the next reading asks again and sees what changed.
TEST(NetworkReading, OneReadingAsksEachThingOnceAndTheNextAsksAgain)
{
    // Declared before the bus so that the folder holding the log outlives the mock that writes to
    // it.
    vesk::testing::TempDir folder;
    const auto log = folder.path() / "calls.log";
    auto bus = MockBus::start();
    ASSERT_TRUE(bus);
    ASSERT_TRUE(bus->start_template("networkmanager", nm, std::nullopt, log.string()));
    std::string device;
    bus->call(nm, "/org/freedesktop", mock, "AddWiFiDevice", std::string("wlan"), std::string("wlan0"), activated) >> device;
    auto services = system_services({.call_timeout = std::chrono::seconds(10)});
    auto& network = *services.network;

    // Taken after the setup calls, so AddWiFiDevice is not counted. The offset falls between
    // entries, as calls_logged needs to read whole lines.
    const auto before = static_cast<std::streamoff>(std::filesystem::file_size(log));
    {
        // The inner scope bounds the lifetime of this reading: it is held across all the queries
        // and released before the log is examined.
        auto reading = network.one_reading();
        ASSERT_TRUE(reading);
        ASSERT_EQ(network.get_wifi(), true);
        ASSERT_TRUE(network.list_wifi_networks());
        ASSERT_TRUE(network.get_wired());
        ASSERT_TRUE(network.get_radio_state());
        ASSERT_TRUE(network.get_connectivity());
        ASSERT_TRUE(network.list_saved_network_profiles());
        ASSERT_TRUE(network.list_vpn_connections());
    }
    const auto calls = calls_logged(log, before);
    // Without these two checks the loop below would also pass on an empty log.
    EXPECT_TRUE(calls.contains("GetAll /org/freedesktop/NetworkManager org.freedesktop.NetworkManager"));
    EXPECT_TRUE(calls.contains("GetDevices"));
    for (const auto& [call, count] : calls)
        EXPECT_EQ(count, 1) << call;

    // Wi-Fi turned off by someone else: the reading after sees it.
    bus->call(nm, nm_path, "org.freedesktop.DBus.Properties", "Set", std::string(nm), std::string("WirelessEnabled"),
              sdbus::Variant(false));
    auto reading = network.one_reading();
    // The first reading saw true, so an answer kept from it would fail here.
    EXPECT_EQ(network.get_wifi(), false);
}

} // namespace
} // namespace system_backend
