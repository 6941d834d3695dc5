/*
 * Tests the Bluetooth service against a mock of BlueZ on a bus of its own. A test first adds an
 * adapter, then devices on it, acts through services.bluez, and checks the outcome on the mock
 * itself: its properties and the calls it recorded for each object. Several tests replace a method
 * of the mock, or freeze or stop it, to bring about failures a real adapter would rarely give on
 * demand. The texts of failures are compared word for word, because they are what the user reads.
 */
#include <algorithm>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "base/interface_thread.hpp"
#include "base/testing/peer_process.hpp"
#include "bus_fixture.hpp"
#include "system_backend/services.hpp"

namespace system_backend {
namespace {

using testing::MockBus;

constexpr const char* bluez = "org.bluez";
constexpr const char* adapter_path = "/org/bluez/hci0";
// A device's path follows from its address: the colons become underscores under the adapter's
// path, so 11:22:33:44:55:66 ends in dev_11_22_33_44_55_66. Addresses given to add_device must
// match these.
constexpr const char* headset = "/org/bluez/hci0/dev_11_22_33_44_55_66";
constexpr const char* phone = "/org/bluez/hci0/dev_AA_BB_CC_DD_EE_FF";

struct BluezMock : ::testing::Test {
    void SetUp() override
    {
        bus = MockBus::start();
        ASSERT_TRUE(bus);
        ASSERT_TRUE(bus->start_template("bluez5", bluez));
        // A generous limit for ordinary calls. The test that waits for a time out makes its own
        // services with a shorter one.
        services = system_services({.call_timeout = std::chrono::seconds(10)});
    }
    // The template starts without an adapter; tests that need one call this before adding devices
    // to hci0.
    void add_adapter() { bus->call(bluez, "/", "org.bluez.Mock", "AddAdapter", std::string("hci0"), std::string("vesk")); }
    void add_device(const std::string& address, const std::string& alias)
    {
        bus->call(bluez, "/", "org.bluez.Mock", "AddDevice", std::string("hci0"), address, alias);
    }
    // Asks the mock directly, so a wrong answer from the service under test cannot hide a change
    // that was not made.
    bool adapter_flag(const std::string& name)
    {
        return bus->property(bluez, adapter_path, "org.bluez.Adapter1", name).get<bool>();
    }
    bool device_flag(const std::string& path, const std::string& name)
    {
        return bus->property(bluez, path, "org.bluez.Device1", name).get<bool>();
    }

    std::unique_ptr<MockBus> bus;
    // Declared after the bus, so it is destroyed first, while the bus is still there.
    os_actions::Services services;
};

TEST_F(BluezMock, PowerFollowsTheAdapterAndARepeatIsNoChange)
{
    add_adapter();
    ASSERT_EQ(services.bluez->is_powered(), true);
    ASSERT_TRUE(services.bluez->set_powered(false));
    EXPECT_FALSE(adapter_flag("Powered"));
    EXPECT_EQ(services.bluez->is_powered(), false);
    // Already off: answered at once, and scanning needs the radio.
    EXPECT_TRUE(services.bluez->set_powered(false));
    EXPECT_EQ(services.bluez->start_scan().error().text, "Bluetooth is off");
    // Switching on again shows that the refused scan and the repeated "off" left the adapter
    // usable.
    ASSERT_TRUE(services.bluez->set_powered(true));
    EXPECT_TRUE(adapter_flag("Powered"));
}

TEST_F(BluezMock, ScanStartsAndStopsDiscoveryOnTheAdapter)
{
    add_adapter();
    // The mock's discovery reads a filter it never sets up itself.
    bus->call(bluez, adapter_path, "org.bluez.Adapter1", "SetDiscoveryFilter", std::map<std::string, sdbus::Variant>{});
    auto started = services.bluez->start_scan();
    ASSERT_TRUE(started) << started.error().text;
    EXPECT_TRUE(adapter_flag("Discovering"));
    EXPECT_EQ(services.bluez->is_scanning(), true);
    ASSERT_TRUE(services.bluez->stop_scan());
    EXPECT_FALSE(adapter_flag("Discovering"));
    // Calls are recorded per object; discovery is asked of the adapter, so they are found under
    // its path. One of each shows that neither is repeated.
    auto calls = bus->calls(bluez, adapter_path);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "StartDiscovery"), 1);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "StopDiscovery"), 1);
}

// With the radio on both devices are listed. Switched off, an unpaired device cannot be reached or
// known, so only the paired phone remains.
TEST_F(BluezMock, DevicesAreListedAndOnlyBondedOnesStayWhilePoweredOff)
{
    add_adapter();
    add_device("11:22:33:44:55:66", "Headset");
    add_device("AA:BB:CC:DD:EE:FF", "Phone");
    bus->call(bluez, "/", "org.bluez.Mock", "PairDevice", std::string("hci0"), std::string("AA:BB:CC:DD:EE:FF"),
              std::int32_t{5898764});

    auto listed = services.bluez->devices();
    ASSERT_TRUE(listed) << listed.error().text;
    ASSERT_EQ(listed->size(), 2u);
    // Looked up by path because the order of the list is not promised.
    auto found = std::find_if(listed->begin(), listed->end(), [](const auto& d) { return d.path == phone; });
    ASSERT_NE(found, listed->end());
    EXPECT_EQ(found->address, "AA:BB:CC:DD:EE:FF");
    EXPECT_EQ(found->name, "Phone");
    EXPECT_TRUE(found->paired);
    // The signal strength the mock gives its devices.
    EXPECT_EQ(found->signal, std::int16_t{-79});

    ASSERT_TRUE(services.bluez->set_powered(false));
    listed = services.bluez->devices();
    ASSERT_TRUE(listed);
    ASSERT_EQ(listed->size(), 1u);
    EXPECT_EQ(listed->front().path, phone);
}

TEST_F(BluezMock, PairingRegistersTheAgentTrustsAndConnects)
{
    add_adapter();
    add_device("11:22:33:44:55:66", "Headset");
    auto paired = services.bluez->pair(headset);
    ASSERT_TRUE(paired) << paired.error().text;
    // A pairing that succeeds may still carry a text. None is expected here, and if there is one
    // the failure prints it.
    EXPECT_FALSE(paired->has_value()) << paired->value_or("");
    EXPECT_TRUE(device_flag(headset, "Paired"));
    EXPECT_TRUE(device_flag(headset, "Trusted"));
    // The agent is registered with the manager object at /org/bluez, not with the adapter or the
    // device.
    auto manager_calls = bus->calls(bluez, "/org/bluez");
    EXPECT_NE(std::find(manager_calls.begin(), manager_calls.end(), "RegisterAgent"), manager_calls.end());
    EXPECT_NE(std::find(manager_calls.begin(), manager_calls.end(), "RequestDefaultAgent"), manager_calls.end());

    auto device_calls = bus->calls(bluez, headset);
    // One request is enough for the whole sequence: pair() pairs, marks the device trusted and
    // connects, each on the device's own object.
    EXPECT_EQ(std::count(device_calls.begin(), device_calls.end(), "Pair"), 1);
    EXPECT_EQ(std::count(device_calls.begin(), device_calls.end(), "Connect"), 1);

    // The second attempt is refused with a sentence of its own instead of reaching for the device
    // again.
    EXPECT_EQ(services.bluez->pair(headset).error().text, "The device is already paired");
    // The mock keeps no Connected property, so this asks again; BlueZ's
    // "already connected" is the value in force, not a failure.
    auto connected = services.bluez->connect(headset);
    EXPECT_TRUE(connected) << connected.error().text;
}

// A pairing called off is told by BlueZ's error name, whatever its words;
// another failure that happens to mention cancelling is said as it is.
TEST_F(BluezMock, ACancelledPairingIsToldByItsErrorName)
{
    add_adapter();
    add_device("11:22:33:44:55:66", "Headset");
    // What the mock raises, as an error name and its words, and the text the user should get.
    struct Case {
        const char* name;
        const char* words;
        const char* said;
    };
    const Case cases[] = {
        {"org.bluez.Error.AuthenticationCanceled", "Authentication Canceled", "Pairing was cancelled"},
        {"org.bluez.Error.AuthenticationCanceled", "", "Pairing was cancelled"},
        {"org.bluez.Error.Canceled", "Stopped by the agent", "Pairing was cancelled"},
        {"org.bluez.Error.AuthenticationFailed", "Canceled by the remote device", "Canceled by the remote device"},
    };
    for (const auto& c : cases) {
        // Replaces Pair on the same device in each round. The method only raises, so the device
        // stays unpaired and the next round is not refused as already paired.
        bus->add_method(bluez, headset, "org.bluez.Device1", "Pair", "", "",
                        fmt::format("raise __import__('dbus').exceptions.DBusException('{}', name='{}')", c.words,
                                    c.name));
        auto paired = services.bluez->pair(headset);
        ASSERT_FALSE(paired) << c.name;
        // The second case has no words at all and is told by name alone; the fourth mentions
        // cancelling under another name, so its words come through unchanged.
        EXPECT_EQ(paired.error().text, c.said) << c.name;
    }
}

TEST_F(BluezMock, AliasTrustAndForgetReachTheDevice)
{
    add_adapter();
    add_device("11:22:33:44:55:66", "Headset");
    ASSERT_TRUE(services.bluez->set_alias(headset, "Kitchen speaker"));
    EXPECT_EQ(bus->property(bluez, headset, "org.bluez.Device1", "Alias").get<std::string>(), "Kitchen speaker");
    // 249 bytes is one more than allowed, the smallest length that must be refused.
    EXPECT_EQ(services.bluez->set_alias(headset, std::string(249, 'a')).error().text,
              "A device name can be at most 248 bytes long");
    ASSERT_TRUE(services.bluez->set_trusted(headset, true));
    EXPECT_TRUE(device_flag(headset, "Trusted"));

    ASSERT_TRUE(services.bluez->forget(headset));
    // A device is removed through its adapter, so the call is recorded there and not under the
    // device's path.
    auto calls = bus->calls(bluez, adapter_path);
    EXPECT_NE(std::find(calls.begin(), calls.end(), "RemoveDevice"), calls.end());
    EXPECT_TRUE(services.bluez->devices()->empty());
    // After removal the path leads nowhere, and the text names it.
    EXPECT_EQ(services.bluez->connect(headset).error().text,
              std::string("No Bluetooth device at ") + headset);
}

TEST_F(BluezMock, AMissingAdapterOrServiceIsSaidPlainly)
{
    // BlueZ is running but no adapter was added, which must read differently from the service
    // being gone, tested next.
    EXPECT_EQ(services.bluez->is_powered().error().text, "No Bluetooth adapter is present");
    bus->stop(bluez);
    EXPECT_EQ(services.bluez->is_powered().error().text, "Bluetooth is unavailable on this device");
    // The adapter's state cannot be read here, so "off" must not be taken as already in force.
    EXPECT_EQ(services.bluez->set_powered(false).error().text, "Bluetooth is unavailable on this device");
}

TEST_F(BluezMock, ACallTheServiceNeverAnswersEndsAtTheTimeOut)
{
    add_adapter();
    // The mock's discovery now hangs far longer than the call may wait.
    bus->call(bluez, adapter_path, "org.freedesktop.DBus.Mock", "AddMethod", std::string("org.bluez.Adapter1"),
              std::string("StartDiscovery"), std::string(""), std::string(""),
              std::string("__import__('time').sleep(5)"));
    // 300 ms against a method that sleeps for 5 s; the fixture's own services, with 10 s, would
    // outwait it.
    auto quick = system_services({.call_timeout = std::chrono::milliseconds(300)});
    EXPECT_EQ(quick.bluez->start_scan().error().text, "The Bluetooth service did not answer in time");
}

// The pairing agent goes with the service when Settings quits, on the
// interface thread: with BlueZ frozen that must not wait for BlueZ (a
// blocking call there ends a debug build), and BlueZ still hears that the
// agent went once it runs again.
TEST_F(BluezMock, DroppingThePairingAgentNeverWaitsOnBlueZ)
{
    add_adapter();
    add_device("11:22:33:44:55:66", "Headset");
    // Pairing is what registers the agent; without it there would be nothing to take back on
    // quitting.
    ASSERT_TRUE(services.bluez->pair(headset));
    bus->pause(bluez);
    {
        // Marks this thread as the interface thread for the inner block only, so that just the
        // destruction of the service is held to the rule.
        vesk::InterfaceThreadMark quitting;
        services.bluez.reset();
    }
    bus->resume(bluez);
    // Checked repeatedly because the message was sent without waiting: the mock handles it some
    // time after it resumes.
    EXPECT_TRUE(vesk::testing::eventually([&] {
        auto calls = bus->calls(bluez, "/org/bluez");
        return std::find(calls.begin(), calls.end(), "UnregisterAgent") != calls.end();
    }));
}

// BlueZ's stand-in refuses a second agent with a Python traceback: the
// refusal reads as one line, never the traceback.
TEST_F(BluezMock, ARefusedPairingAgentIsSaidInOneLine)
{
    add_adapter();
    add_device("11:22:33:44:55:66", "Headset");
    add_device("AA:BB:CC:DD:EE:FF", "Phone");
    // The first services object keeps its agent registered while the second, with a connection of
    // its own, tries to add another.
    ASSERT_TRUE(services.bluez->pair(headset));
    auto other = system_services({.call_timeout = std::chrono::seconds(10)});
    // Uses the phone, which is not paired yet; the headset would be refused for being paired
    // before the agent mattered.
    auto refused = other.bluez->pair(phone);
    ASSERT_FALSE(refused);
    const auto& text = refused.error().text;
    // Only the opening is fixed. What follows comes from the mock, so the test checks its shape:
    // no line break and no traceback.
    EXPECT_TRUE(text.starts_with("The pairing agent could not be registered: ")) << text;
    EXPECT_EQ(text.find('\n'), std::string::npos) << text;
    EXPECT_EQ(text.find("Traceback"), std::string::npos) << text;
}

} // namespace
} // namespace system_backend
