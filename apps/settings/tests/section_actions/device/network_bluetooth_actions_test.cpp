/*
 * Pins down what the network and Bluetooth settings sections offer: ids, labels, tags, order, and
 * the JSON operation each listed action resolves to. The tests build a section, look up an action
 * by verb or position, and resolve it with chosen arguments. Bluetooth sections are built both
 * from a plain device list or failure value and from a simulated machine read through SimBluez, so
 * the pure mapping and the live read are checked apart. The binding test covers the other
 * direction, from a control's new state to the argument JSON that the resolvers read.
 */
#include "section_actions/device/network_bluetooth_actions.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "os_actions/bluez.hpp"
#include "sim/machine.hpp"
#include "sim/testing.hpp"
#include "test_support.hpp"
#include "sim_backend/bluez.hpp"

namespace {

using namespace settings::section_actions::device;
using device_test::action;
using device_test::resolve;
using device_test::verbs;
using os_actions::bluez::BluetoothDevice;
using testing::ElementsAre;
using vesk_actions::ActionArgs;

TEST(NetworkSection, OffersWifiAndTheUnitActionsInOrder)
{
    const auto section = network_section();
    EXPECT_EQ(section.id, "settings.section:network");
    EXPECT_EQ(section.kind, "settings.section");
    EXPECT_EQ(section.title, "Network");
    EXPECT_TRUE(section.children.empty());

    struct Row {
        const char* verb;
        const char* label;
        const char* payload;  // for unit actions: the ready operation
    };
    // Row order is part of the expectation, because row i is compared with action i. Wi-Fi has no
    // ready payload since its operation depends on an argument, and the null marks it for the
    // separate checks after the loop.
    const Row rows[] = {
        {"wifi", "Set Wi-Fi power", nullptr},
        {"refresh", "Refresh network list", R"("Refresh")"},
        {"run-diagnostics", "Run network diagnostics", R"("RunDiagnostics")"},
        {"enable-wired", "Enable wired networking", R"({"SetWiredEnabled":{"enabled":true}})"},
        {"disable-wired", "Disable wired networking", R"({"SetWiredEnabled":{"enabled":false}})"},
        {"enable-airplane-mode", "Enable airplane mode", R"({"SetAirplaneMode":{"enabled":true}})"},
        {"disable-airplane-mode", "Disable airplane mode", R"({"SetAirplaneMode":{"enabled":false}})"},
        {"enable-hotspot", "Enable hotspot", R"({"SetHotspot":{"enabled":true}})"},
        {"disable-hotspot", "Disable hotspot", R"({"SetHotspot":{"enabled":false}})"},
        {"enable-mobile-broadband", "Enable mobile broadband", R"({"SetMobileBroadband":{"enabled":true}})"},
        {"disable-mobile-broadband", "Disable mobile broadband", R"({"SetMobileBroadband":{"enabled":false}})"},
    };
    // A fatal assertion, because the loop indexes section.actions by row and would run past its
    // end if an action were missing.
    ASSERT_EQ(section.actions.size(), std::size(rows));
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const auto& spec = section.actions[i];
        SCOPED_TRACE(rows[i].verb);
        EXPECT_EQ(spec.verb, rows[i].verb);
        EXPECT_EQ(spec.label, rows[i].label);
        EXPECT_EQ(spec.kind, 1);
        EXPECT_EQ(spec.operation_id, "settings.network-operation");
        EXPECT_FALSE(spec.is_destructive || spec.is_privileged);
        // Fatal because the contract is dereferenced on the following lines.
        ASSERT_TRUE(spec.contract.has_value());
        EXPECT_EQ(spec.contract->result_schema, R"({"type":"string"})");
        // Ready operations take no parameters and carry two tags. Wi-Fi differs on both counts, so
        // it skips this branch.
        if (rows[i].payload != nullptr) {
            EXPECT_TRUE(spec.params.empty());
            EXPECT_THAT(spec.contract->tags, ElementsAre("device-local", "network"));
            // Arguments do not change a ready operation.
            EXPECT_EQ(resolve(spec, ActionArgs().with("value", true)), rows[i].payload);
        }
    }
    // Index 0 is known to be Wi-Fi here: the size was asserted and the loop compared the verb with
    // the first row.
    const auto& wifi = section.actions[0];
    EXPECT_THAT(wifi.contract->tags, ElementsAre("device-local", "network", "hardware"));
    ASSERT_EQ(wifi.params.size(), 1u);
    EXPECT_EQ(wifi.params[0].name, "value");
    EXPECT_EQ(wifi.params[0].label, "Enabled");
    EXPECT_EQ(wifi.params[0].value_kind, vesk_actions::ValueKind::Boolean);
    EXPECT_EQ(device_test::description(wifi), "On or off on this device");
}

TEST(NetworkSection, WifiResolverReadsTheSwitchAndDefaultsToOff)
{
    const auto section = network_section();
    const auto& wifi = action(section, "wifi");
    EXPECT_EQ(resolve(wifi, ActionArgs().with("value", true)), R"({"SetWifiEnabled":{"enabled":true}})");
    // A missing "value" does not make resolving fail. It reads as false, so a call without
    // arguments asks for Wi-Fi to be switched off.
    EXPECT_EQ(resolve(wifi), R"({"SetWifiEnabled":{"enabled":false}})");
}

// Sets just the fields these tests vary and leaves the rest of BluetoothDevice at its defaults.
// The strings are taken by value so they can be moved into the result.
BluetoothDevice device(std::string path, std::string name, bool paired, bool connected)
{
    BluetoothDevice d;
    d.path = std::move(path);
    d.name = std::move(name);
    d.paired = paired;
    d.connected = connected;
    return d;
}

TEST(BluetoothSection, FixedActionsWithoutDevices)
{
    // An empty list stands for a successful read that found nothing, as opposed to the failed read
    // at the end of this test.
    const auto section = bluetooth_section_from(std::vector<BluetoothDevice>{});
    EXPECT_EQ(section.id, "settings.section:bluetooth");
    EXPECT_EQ(section.title, "Bluetooth");
    EXPECT_THAT(verbs(section), ElementsAre("bluetooth", "scan", "refresh"));
    EXPECT_THAT(device_test::labels(section),
                ElementsAre("Set Bluetooth power", "Scan for Bluetooth devices", "Refresh Bluetooth devices"));
    EXPECT_TRUE(section.children.empty());
    EXPECT_THAT(action(section, "bluetooth").contract->tags, ElementsAre("device-local", "bluetooth", "hardware"));
    EXPECT_EQ(resolve(action(section, "bluetooth"), ActionArgs().with("value", true)),
              R"({"SetPowered":{"enabled":true}})");
    EXPECT_EQ(resolve(action(section, "scan")), R"("StartScan")");
    EXPECT_EQ(resolve(action(section, "refresh")), R"("Refresh")");

    // A failed device read must not take the section away. The three fixed actions stay in the
    // same order and only the device children are missing, just as with an empty list.
    const auto failed = bluetooth_section_from(vesk::fail("adapter gone"));
    EXPECT_EQ(verbs(failed), verbs(section));
    EXPECT_TRUE(failed.children.empty());
}

TEST(BluetoothSection, DeviceActionsFollowPairingAndConnection)
{
    struct Case {
        bool paired;
        bool connected;
        std::vector<std::string> verbs;
        const char* first_payload;
    };
    // The four combinations of the two flags. Pairing is decided first: a device that is connected
    // but not paired still gets just "pair". Once paired, the connection picks between "connect"
    // and "disconnect", and "forget" follows in second place.
    const Case cases[] = {
        {false, false, {"pair"}, R"({"Pair":{"path":"/dev/x"}})"},
        {false, true, {"pair"}, R"({"Pair":{"path":"/dev/x"}})"},
        {true, false, {"connect", "forget"}, R"({"Connect":{"path":"/dev/x"}})"},
        {true, true, {"disconnect", "forget"}, R"({"Disconnect":{"path":"/dev/x"}})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "paired " << c.paired << " connected " << c.connected);
        const auto section =
            bluetooth_section_from(std::vector<BluetoothDevice>{device("/dev/x", "Headset", c.paired, c.connected)});
        // Fatal because the child is taken by index next.
        ASSERT_EQ(section.children.size(), 1u);
        const auto& child = section.children[0];
        EXPECT_EQ(child.id, "settings.bluetooth-device:/dev/x");
        EXPECT_EQ(child.kind, "settings.bluetooth-device");
        EXPECT_EQ(child.title, "Headset");
        EXPECT_EQ(verbs(child), c.verbs);
        // The first action is the one that changes with the device's state, and its payload
        // carries the device path, so it needs no arguments.
        EXPECT_EQ(resolve(child.actions[0]), c.first_payload);
        EXPECT_THAT(child.actions[0].contract->tags, ElementsAre("device-local", "bluetooth", "live-device"));
        EXPECT_FALSE(child.actions[0].is_destructive);
        // The lookup is limited to paired rows, since the verb lists above give unpaired devices
        // no "forget" action.
        if (c.paired) {
            const auto& forget = action(child, "forget");
            EXPECT_EQ(forget.label, "Forget device");
            EXPECT_TRUE(forget.is_destructive);
            EXPECT_THAT(forget.contract->tags, ElementsAre("device-local", "bluetooth", "destructive", "live-device"));
            EXPECT_EQ(resolve(forget), R"({"Forget":{"path":"/dev/x"}})");
        }
    }
}

TEST(BluetoothSection, AtMostTheFirst256Devices)
{
    // The paths run from /d0 to /d299, so the id of the last child tells which devices were kept.
    // With 256 children it must be /d255, which shows that the cut drops the tail and keeps the
    // input order.
    std::vector<BluetoothDevice> many;
    for (int i = 0; i < 300; ++i)
        many.push_back(device("/d" + std::to_string(i), "D", false, false));
    const auto section = bluetooth_section_from(many);
    ASSERT_EQ(section.children.size(), 256u);
    EXPECT_EQ(section.children.back().id, "settings.bluetooth-device:/d255");
}

TEST(BluetoothSection, DevicesComeAndGoWithTheMachine)
{
    auto machine = sim::testing::machine_from(R"({"bluetooth": {
        "adapter": {"address": "F4:00:00:00:00:01", "powered": true, "discovering": false},
        "devices": [
          {"path": "/org/bluez/hci0/dev_A", "address": "00:00:00:00:00:0A", "name": "Headset",
           "paired": true, "trusted": true, "connected": true, "in_range": true, "visible": true},
          {"path": "/org/bluez/hci0/dev_B", "address": "00:00:00:00:00:0B", "name": "Phone",
           "paired": false, "in_range": true, "visible": true}]}})");
    // The backend shares this machine for the whole test, so later changes to the machine show up
    // in the next section built from it.
    os_actions::bluez::SimBluez bluez(machine);
    EXPECT_THAT(device_test::child_ids(bluetooth_section(bluez)),
                ElementsAre("settings.bluetooth-device:/org/bluez/hci0/dev_A",
                            "settings.bluetooth-device:/org/bluez/hci0/dev_B"));
    // The device is removed between two builds with the same backend. The second build lists dev_B
    // alone, so the section has to read the devices anew each time.
    ASSERT_TRUE(machine->remove_entry("bluetooth", "/org/bluez/hci0/dev_A").has_value());
    EXPECT_THAT(device_test::child_ids(bluetooth_section(bluez)),
                ElementsAre("settings.bluetooth-device:/org/bluez/hci0/dev_B"));
    // dev_B is still on the machine at this point, so an empty child list can only come from the
    // injected failure. An error from a live read is thus handled like the failure value passed in
    // directly above.
    machine->fail_call("bluez.devices", "bus down", 1);
    EXPECT_TRUE(bluetooth_section(bluez).children.empty());
}

TEST(NetworkBluetoothBindings, TogglesBindToTheirSwitches)
{
    const auto wifi = network_unit_binding();
    ASSERT_TRUE(wifi.has_value());
    EXPECT_EQ(wifi->resource_id, "settings.section:network");
    EXPECT_EQ(wifi->verb, "wifi");
    // The key "value" must match the parameter name that the Wi-Fi resolver reads. With another
    // key the resolver would see no argument and fall back to off.
    EXPECT_EQ(wifi->arguments_for(false), R"({"value":false})");

    const auto power = bluetooth_unit_binding();
    ASSERT_TRUE(power.has_value());
    EXPECT_EQ(power->resource_id, "settings.section:bluetooth");
    EXPECT_EQ(power->spec.label, "Set Bluetooth power");
    EXPECT_EQ(power->arguments_for(true), R"({"value":true})");
}

} // namespace
