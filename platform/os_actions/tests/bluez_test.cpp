/*
 * Drives the simulated Bluetooth service through its public calls and checks both the returned
 * results and the device list that follows. Each fixture test gets its own machine parsed from the
 * shared text, with the service built over it, so a change made in one test does not reach the
 * next. A typical test makes one change and then reads the list again, because a list fetched
 * earlier does not follow the service. The final test stands apart: it keeps the machine in a file
 * and reopens it to see that a bond is kept.
 */
#include "os_actions/bluez.hpp"

#include <functional>
#include <thread>

#include <gtest/gtest.h>

#include "sim/machine.hpp"
#include "sim/testing.hpp"
#include "sim_backend/bluez.hpp"

namespace {

using os_actions::bluez::SimBluez;

// The device paths imported below come from the same testing header as this text, and the tests
// rely on its device count, order and values, so these must change together.
constexpr std::string_view bluez_fixture = sim::testing::bluetooth_machine_text();

using sim::testing::bluetooth_devices::headset;
using sim::testing::bluetooth_devices::mouse;
using sim::testing::bluetooth_devices::phone;
using sim::testing::bluetooth_devices::speaker;
using sim::testing::bluetooth_devices::away;
using sim::testing::bluetooth_devices::flaky;

class BluezTest : public ::testing::Test {
protected:
    // Declared before bluez because members are initialised in declaration order and the service
    // is built from this pointer.
    std::shared_ptr<sim::Machine> machine = sim::testing::machine_from(bluez_fixture);
    SimBluez bluez{machine};

    // The result points into the caller's list and is valid only as long as that list is. A path
    // that is not listed gives nullptr, which several tests use as proof of absence.
    const os_actions::bluez::BluetoothDevice* find(const std::vector<os_actions::bluez::BluetoothDevice>& list,
                                                  const std::string& path)
    {
        for (const auto& d : list)
            if (d.path == path)
                return &d;
        return nullptr;
    }
    // Fetches a fresh list on each call and returns a copy, since the list is gone when the helper
    // returns. A missing path records a failure and yields a default device, so the test runs on;
    // an ASSERT could not be used here because the function returns a value.
    os_actions::bluez::BluetoothDevice device(const std::string& path)
    {
        auto list = bluez.devices().value();
        auto found = find(list, path);
        EXPECT_NE(found, nullptr) << path;
        return found ? *found : os_actions::bluez::BluetoothDevice{};
    }
};

TEST_F(BluezTest, ListsBondedAndDiscoveredDevicesInServiceOrder)
{
    auto list = bluez.devices().value();
    // Fatal on a mismatch, because the checks below index into the list.
    ASSERT_EQ(list.size(), 5u);
    EXPECT_EQ(list[0].path, headset);
    EXPECT_EQ(list[0].name, "Headset");
    EXPECT_EQ(list[0].signal, std::optional<std::int16_t>(-54));
    EXPECT_EQ(list[0].battery, std::optional<std::uint8_t>(80));
    EXPECT_TRUE(list[0].paired && list[0].trusted && list[0].connected);
    EXPECT_EQ(list[1].path, mouse);
    // A device without a reading has an empty optional, which is different from a signal of 0.
    EXPECT_FALSE(list[1].signal.has_value());
    // The speaker is part of the machine but stays out of the list until a scan has found it.
    EXPECT_EQ(find(list, speaker), nullptr);
    // The call returns a result that may hold an error; it equals true only when it holds that
    // value, so an error fails this check too.
    EXPECT_EQ(bluez.is_powered(), true);
    EXPECT_EQ(bluez.is_scanning(), false);
}

TEST_F(BluezTest, PoweringOffDropsLinksAndHidesStrangers)
{
    // The scan is started first so that switching the power off has a running scan to end and
    // unpaired devices to drop from the list.
    ASSERT_TRUE(bluez.start_scan());
    ASSERT_TRUE(bluez.set_powered(false));
    EXPECT_EQ(bluez.is_powered(), false);
    EXPECT_EQ(bluez.is_scanning(), false);
    auto list = bluez.devices().value();
    for (const auto& d : list) {
        EXPECT_TRUE(d.paired) << d.path;
        EXPECT_FALSE(d.connected) << d.path;
    }
    ASSERT_TRUE(bluez.set_powered(false));  // already off: at once
    ASSERT_TRUE(bluez.set_powered(true));
    // The headset was connected at the start, so this shows that power coming back does not
    // restore the link.
    EXPECT_FALSE(device(headset).connected);
}

TEST_F(BluezTest, DiscoveryBringsDevicesInRangeIntoTheList)
{
    ASSERT_TRUE(bluez.start_scan());
    EXPECT_EQ(bluez.is_scanning(), true);
    EXPECT_EQ(device(speaker).name, "Speaker");
    ASSERT_TRUE(bluez.stop_scan());
    EXPECT_EQ(bluez.is_scanning(), false);
    // Stopping again when no scan is running succeeds as well.
    ASSERT_TRUE(bluez.stop_scan());
}

TEST_F(BluezTest, PairingConnectsOrReportsTheFailedConnection)
{
    // The result has two layers: the outer one tells whether the bond was made, and the optional
    // inside holds a text when the connection after it failed. An empty optional therefore means
    // paired and connected.
    auto paired = bluez.pair(phone);
    ASSERT_TRUE(paired);
    EXPECT_FALSE(paired->has_value());
    auto phone_now = device(phone);
    EXPECT_TRUE(phone_now.paired && phone_now.connected && phone_now.trusted);

    // Here the bond succeeds and the connection does not, so the call counts as a success that
    // carries the reason, and the device stays paired.
    auto partly = bluez.pair(flaky);
    ASSERT_TRUE(partly);
    EXPECT_EQ(partly->value_or(""), "br-connection-profile-unavailable");
    EXPECT_TRUE(device(flaky).paired);
    EXPECT_FALSE(device(flaky).connected);
}

// One row of the refusal table: a label for failure messages, the call to make and the exact error
// text expected.
struct Refusal {
    const char* what;
    std::function<vesk::Status(SimBluez&)> call;
    std::string error;
};

TEST_F(BluezTest, RefusesWhatARealStackRefuses)
{
    // Pairing returns a value on success while the other calls return a plain status. This drops
    // the value and keeps the error, so that all rows fit one signature.
    auto as_status = [](auto result) -> vesk::Status {
        if (!result)
            return std::unexpected(result.error());
        return {};
    };
    // The rows run in order against one service, and since each call must be refused, none should
    // prepare the ground for the next. The hidden speaker gets the same answer as an unknown path,
    // and the alias of 249 bytes is one over the limit of 248.
    const Refusal cases[] = {
        {"pair unknown", [&](SimBluez& b) { return as_status(b.pair("/org/bluez/hci0/dev_NOPE")); },
         "No Bluetooth device at /org/bluez/hci0/dev_NOPE"},
        {"pair paired", [&](SimBluez& b) { return as_status(b.pair(headset)); }, "The device is already paired"},
        {"pair hidden", [&](SimBluez& b) { return as_status(b.pair(speaker)); },
         "No Bluetooth device at /org/bluez/hci0/dev_SPEAKER"},
        {"connect stranger", [&](SimBluez& b) { return b.connect(phone); }, "The device is not paired"},
        {"connect away", [&](SimBluez& b) { return b.connect(away); }, "Page timeout: the device did not answer"},
        {"disconnect unknown", [&](SimBluez& b) { return b.disconnect("x"); }, "No Bluetooth device at x"},
        {"trust unknown", [&](SimBluez& b) { return b.set_trusted("x", true); }, "No Bluetooth device at x"},
        {"alias too long", [&](SimBluez& b) { return b.set_alias(mouse, std::string(249, 'a')); },
         "A device name can be at most 248 bytes long"},
        {"forget unknown", [&](SimBluez& b) { return b.forget("x"); }, "No Bluetooth device at x"},
        {"cancel idle", [&](SimBluez& b) { return b.cancel_pairing(phone); },
         "No pairing is in progress for that device"},
    };
    for (const auto& c : cases) {
        auto status = c.call(bluez);
        ASSERT_FALSE(status) << c.what;
        EXPECT_EQ(status.error().text, c.error) << c.what;
    }
}

TEST_F(BluezTest, AdapterOffRefusesRadioWork)
{
    // With the power on, the mouse can be connected and the phone paired, as other tests show, so
    // the refusals here come from the power state alone.
    ASSERT_TRUE(bluez.set_powered(false));
    EXPECT_EQ(bluez.start_scan().error().text, "Bluetooth is off");
    EXPECT_EQ(bluez.connect(mouse).error().text, "Bluetooth is off");
    EXPECT_EQ(bluez.pair(phone).error().text, "Bluetooth is off");
}

TEST_F(BluezTest, MissingAdapterIsAnErrorEverywhere)
{
    // Two kinds of state count as having no adapter: a null adapter, and further down a machine
    // with no Bluetooth section at all.
    auto bare = sim::testing::machine_from(R"({"bluetooth": {"adapter": null}})");
    SimBluez none(bare);
    EXPECT_EQ(none.devices().error().text, "No Bluetooth adapter is present");
    EXPECT_EQ(none.is_powered().error().text, "No Bluetooth adapter is present");
    EXPECT_EQ(none.set_powered(true).error().text, "No Bluetooth adapter is present");
    auto empty = sim::testing::machine_from("{}");
    EXPECT_EQ(SimBluez(empty).is_scanning().error().text, "No Bluetooth adapter is present");
}

TEST_F(BluezTest, TrustAliasAndForget)
{
    ASSERT_TRUE(bluez.set_trusted(mouse, true));
    EXPECT_TRUE(device(mouse).trusted);
    // The alias is kept exactly as given, outer spaces included; an empty alias brings back the
    // device's own name.
    ASSERT_TRUE(bluez.set_alias(mouse, "  Desk mouse "));
    EXPECT_EQ(device(mouse).name, "  Desk mouse ");
    ASSERT_TRUE(bluez.set_alias(mouse, ""));
    EXPECT_EQ(device(mouse).name, "Mouse");
    ASSERT_TRUE(bluez.forget(headset));
    EXPECT_EQ(find(bluez.devices().value(), headset), nullptr);
    // Still out there: the next discovery finds it again, unbonded.
    ASSERT_TRUE(bluez.start_scan());
    EXPECT_FALSE(device(headset).paired);
}

TEST_F(BluezTest, ConnectAndDisconnectAreIdempotent)
{
    ASSERT_TRUE(bluez.connect(mouse));
    ASSERT_TRUE(bluez.connect(mouse));
    EXPECT_TRUE(device(mouse).connected);
    ASSERT_TRUE(bluez.disconnect(mouse));
    ASSERT_TRUE(bluez.disconnect(mouse));
    EXPECT_FALSE(device(mouse).connected);
}

TEST_F(BluezTest, PairingOnAWorkerCanBeCancelled)
{
    // A pairing step of one hour cannot finish during the test, so only the cancellation can end
    // the call. The delay is set before the worker starts, so that its pairing meets it.
    sim::Delays slow = sim::Delays::none();
    slow.pairing = std::chrono::hours(1);
    machine->set_delays(slow);
    // Starts out as a success, so the failure checked below can only have been written by the
    // worker.
    vesk::Result<std::optional<std::string>> result = std::optional<std::string>();
    std::thread worker([&] { result = bluez.pair(phone); });
    // The worker registers its call; keep asking until it is there.
    while (!bluez.cancel_pairing(phone))
        std::this_thread::yield();
    // The worker writes result without a lock, so it may be read only after the join.
    worker.join();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().text, "Pairing was cancelled");
    EXPECT_FALSE(device(phone).paired);
}

TEST_F(BluezTest, InjectedFaultsAndVanishingDevices)
{
    // The last argument limits the fault to one call: the first pairing fails with this text and
    // the second goes through.
    machine->fail_call("bluez.pair", "org.bluez.Error.AuthenticationFailed", 1);
    EXPECT_EQ(bluez.pair(phone).error().text, "org.bluez.Error.AuthenticationFailed");
    EXPECT_TRUE(bluez.pair(phone));

    // The mouse is removed only after devices has produced its answer, so that list still holds it
    // while the next call no longer finds it.
    machine->remove_after_call("bluez.devices", "bluetooth", mouse);
    EXPECT_NE(find(bluez.devices().value(), mouse), nullptr);
    EXPECT_EQ(bluez.connect(mouse).error().text, "No Bluetooth device at " + mouse);

    // Without the removal, pairing this device is a partial success; losing it during the call
    // turns the result into an error.
    machine->remove_after_call("bluez.pair", "bluetooth", flaky);
    EXPECT_EQ(bluez.pair(flaky).error().text, "The device went away during pairing");
}

TEST(BluezState, PairingSurvivesARestart)
{
    sim::testing::TempDir dir;
    auto file = dir.path() / "sim-machine.json";
    {
        auto machine = sim::testing::machine_in_file(bluez_fixture, file);
        // The machine goes out of scope after this, so the one opened below has only the file to
        // learn of the bond from.
        ASSERT_TRUE(SimBluez(machine).pair(phone));
    }
    auto again = sim::Machine::open(file, sim::Delays::none()).value();
    auto list = SimBluez(again).devices().value();
    auto it = std::find_if(list.begin(), list.end(), [](const auto& d) { return d.path == phone; });
    ASSERT_NE(it, list.end());
    EXPECT_TRUE(it->paired);
}

} // namespace
