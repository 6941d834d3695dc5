// Every switch of the real machine, set while its service is stuck: the page
// has read the service, the service stops (SIGSTOP, its name held), the
// switch is set, and the service goes on again after more than one time-out.
// The change is said to have failed at its one deadline, and it is never
// made afterwards: no change reaches the service once it goes on. One case a
// switch, each on its own test, so they run side by side.

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <variant>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "actions/operation_encoding.hpp"
#include "base/testing/scoped_env.hpp"
#include "base/testing/temp_dir.hpp"
#include "bus_fixture.hpp"
#include "test_support.hpp"
#include "vesk_ui/testing/harness.hpp"
#include "vesk_ui/widgets/text.hpp"

namespace settings::stuck_switches {
namespace {

using system_backend::testing::MockBus;
using vesk_ui::StartOutcome;
namespace nm = system_backend::testing::network_mock;

constexpr const char* bluez = "org.bluez";
constexpr const char* profiles = "net.hadess.PowerProfiles";
constexpr const char* timedated = "org.freedesktop.timedate1";
constexpr const char* nm_settings = "/org/freedesktop/NetworkManager/Settings";

// Short, yet long enough for a page's whole first reading of a mock with
// every core busy.
constexpr auto limit = std::chrono::milliseconds(2000);

struct Switch {
    const char* name;
    std::string_view action_id;
    // The switch set to the value in force: answered once the page has read
    // its service, and again once it goes on.
    std::string settle;
    // The switch set to the other value.
    std::string change;
    const char* bus_name;
    // Whether the service still holds what it held before: no change of
    // the switch reached it.
    std::function<bool(MockBus&)> unchanged;
    // The page reads its service again just before the switch is set, so
    // the change waits behind that reading.
    bool behind_a_reading = false;
    // The change is checked against the live state before the page takes
    // it: a state that could not be read fails it there, and its caller is
    // told (the page never saw it).
    bool checked_first = false;
    // What the page says while the change is on its way; none where the
    // change is made beside the page.
    const char* on_its_way = nullptr;
};

bool manager_flag(MockBus& bus, const char* name, bool expected)
{
    return bus.property(nm::nm, nm::nm_path, nm::nm, name).get<bool>() == expected;
}

bool never_called(MockBus& bus, const char* name, const char* path, std::initializer_list<std::string_view> methods)
{
    for (const auto& call : bus.calls(name, path))
        for (auto method : methods)
            if (call == method)
                return false;
    return true;
}

std::vector<Switch> switches()
{
    const auto network = actions::network_operation_id;
    const auto wifi_on = [](MockBus& bus) { return manager_flag(bus, "WirelessEnabled", true); };
    return {
        {"WiFi", network, R"({"SetWifiEnabled":{"enabled":true}})", R"({"SetWifiEnabled":{"enabled":false}})", nm::nm,
         wifi_on, false, false, "Turning Wi-Fi off\u2026"},
        {"WiFiBehindTheReading", network, R"({"SetWifiEnabled":{"enabled":true}})",
         R"({"SetWifiEnabled":{"enabled":false}})", nm::nm, wifi_on, true, false, "Turning Wi-Fi off\u2026"},
        {"AirplaneMode", network, R"({"SetAirplaneMode":{"enabled":false}})", R"({"SetAirplaneMode":{"enabled":true}})",
         nm::nm, wifi_on, false, false, "Turning Airplane mode on\u2026"},
        {"Wired", network, R"({"SetWiredEnabled":{"enabled":false}})", R"({"SetWiredEnabled":{"enabled":true}})",
         nm::nm, [](MockBus& bus) { return never_called(bus, nm::nm, nm::nm_path, {"ActivateConnection"}); }, false,
         true},
        {"Hotspot", network, R"({"SetHotspot":{"enabled":false}})", R"({"SetHotspot":{"enabled":true}})", nm::nm,
         [](MockBus& bus) {
             return never_called(bus, nm::nm, nm::nm_path, {"ActivateConnection", "AddAndActivateConnection"}) &&
                    never_called(bus, nm::nm, nm_settings, {"AddConnection"});
         },
         false, false, "Turning Hotspot on\u2026"},
        {"MobileBroadband", network, R"({"SetMobileBroadband":{"enabled":false}})",
         R"({"SetMobileBroadband":{"enabled":true}})", nm::nm,
         [](MockBus& bus) { return manager_flag(bus, "WwanEnabled", false); }, false, false,
         "Turning Mobile broadband on\u2026"},
        {"Bluetooth", actions::bluetooth_operation_id, R"({"SetPowered":{"enabled":true}})",
         R"({"SetPowered":{"enabled":false}})", bluez,
         [](MockBus& bus) {
             return bus.property(bluez, "/org/bluez/hci0", "org.bluez.Adapter1", "Powered").get<bool>();
         },
         false, false, "Turning Bluetooth off\u2026"},
        {"PowerProfile", actions::power_operation_id, R"({"SetProfile":{"profile":"Balanced"}})",
         R"({"SetProfile":{"profile":"Power Saver"}})", profiles,
         [](MockBus& bus) {
             return bus.property(profiles, "/net/hadess/PowerProfiles", profiles, "ActiveProfile").get<std::string>() ==
                    "balanced";
         },
         false, false, "Switching to Power Saver\u2026"},
        {"AutomaticTime", actions::time_date_operation_id, R"({"SetAutomaticTime":{"enabled":true}})",
         R"({"SetAutomaticTime":{"enabled":false}})", timedated,
         [](MockBus& bus) {
             return bus.property(timedated, "/org/freedesktop/timedate1", timedated, "NTP").get<bool>();
         }},
    };
}


class StuckSwitch : public ::testing::TestWithParam<Switch> {
protected:
    void SetUp() override
    {
        bus = MockBus::start();
        ASSERT_TRUE(bus);
        ASSERT_TRUE(bus->start_template("networkmanager", nm::nm));
        bus->call(nm::nm, "/org/freedesktop", nm::mock, "AddWiFiDevice", std::string("wlan"), std::string("wlan0"),
                  nm::activated);
        // Cabled, not connected.
        bus->call(nm::nm, "/org/freedesktop", nm::mock, "AddEthernetDevice", std::string("eth"), std::string("eth0"),
                  std::uint32_t{30});
        ASSERT_TRUE(bus->start_template("bluez5", bluez));
        bus->call(bluez, "/", "org.bluez.Mock", "AddAdapter", std::string("hci0"), std::string("vesk"));
        bus->call(bluez, "/org/bluez/hci0", "org.freedesktop.DBus.Properties", "Set", std::string("org.bluez.Adapter1"),
                  std::string("Powered"), sdbus::Variant(true));
        ASSERT_TRUE(bus->start_template("power_profiles_daemon", profiles));
        ASSERT_TRUE(bus->start_template("timedated", timedated, R"({"Timezone": "UTC", "NTP": true})"));
    }
    void TearDown() override
    {
        if (bus)
            bus->resume(GetParam().bus_name);
    }

    testing::IsolatedHome home;
    vesk::testing::ScopedEnv machine_kind{"VESK_MACHINE", "system"};
    // No program of the host's is run.
    vesk::testing::TempDir no_tools;
    vesk::testing::ScopedEnv path{"PATH", no_tools.path().string()};
    std::unique_ptr<MockBus> bus;
};

TEST_P(StuckSwitch, AChangeSaidToHaveFailedIsNeverMadeLater)
{
    const auto& change = GetParam();
    testing::ProgramHarness program({}, testing::stuck_limits(limit));
    auto& harness = program.harness;
    // The page has read its service: the value in force is answered.
    const auto settled = testing::outcome_of(harness, change.action_id, change.settle);
    ASSERT_TRUE(settled.starts_with("ok: ")) << settled;

    bus->pause(change.bus_name);
    if (change.behind_a_reading) {
        ASSERT_TRUE(harness.click_id("settings.network.refresh"));
    }
    const auto pressed = std::chrono::steady_clock::now();
    auto started = harness.start_operation(1, change.action_id, change.change);
    std::string said;
    std::chrono::steady_clock::duration failed_after{};
    if (const auto* refused = std::get_if<StartOutcome::Failed>(&started.outcome.value)) {
        // Refused at its start: the live state it is checked against could
        // not be read. Its caller is told at once.
        said = "refused: " + refused->text;
        failed_after = std::chrono::steady_clock::now() - pressed;
    } else if (change.checked_first) {
        said = testing::said(testing::poll_until_answered(harness, started.handle));
        failed_after = std::chrono::steady_clock::now() - pressed;
        bus->resume(change.bus_name);
    } else {
        ASSERT_TRUE(std::holds_alternative<StartOutcome::Started>(started.outcome.value)) << change.change;
        // While the change is on its way, the page says so.
        if (change.on_its_way != nullptr) {
            EXPECT_TRUE(harness.run_until([&] { return testing::shows_containing(harness, change.on_its_way); }))
                << "the page does not say " << change.on_its_way;
        }
        // More than one time-out after the switch was set, the page says
        // the service did not answer; the service then goes on while the
        // change may still be on its way.
        EXPECT_TRUE(harness.run_until([&] { return testing::shows_containing(harness, "did not answer in time"); },
                                      std::chrono::seconds(60)))
            << "the page does not say the service did not answer";
        failed_after = std::chrono::steady_clock::now() - pressed;
        bus->resume(change.bus_name);
        said = testing::said(testing::poll_until_answered(harness, started.handle));
    }
    EXPECT_FALSE(said.starts_with("ok: ")) << said;
    EXPECT_NE(said.find("did not answer in time"), std::string::npos) << said;
    // One deadline from the press to the failure shown: a second time-out
    // (a reading after the change, asked afresh) would take twice the limit.
    EXPECT_LT(failed_after, 2 * limit) << "the failure was shown "
                                       << std::chrono::duration_cast<std::chrono::milliseconds>(failed_after).count()
                                       << " ms after the press";

    // The service goes on (again), and the page reads it again.
    bus->resume(change.bus_name);
    std::string again;
    EXPECT_TRUE(harness.run_until(
        [&] {
            again = testing::outcome_of(harness, change.action_id, change.settle);
            return again.starts_with("ok: ");
        },
        std::chrono::seconds(60)))
        << again;
    EXPECT_TRUE(change.unchanged(*bus)) << change.change << " reached the service after it was said to have failed";
}

INSTANTIATE_TEST_SUITE_P(EverySwitch, StuckSwitch, ::testing::ValuesIn(switches()),
                         [](const ::testing::TestParamInfo<Switch>& info) { return std::string(info.param.name); });

} // namespace
} // namespace settings::stuck_switches
