// Every switch of the real machine, set either way while its service is
// stuck: the page has read the service, the service stops (SIGSTOP, its name
// held), the switch is set, and the service goes on again after more than one
// time-out. The page says the change failed at its one deadline, in the same
// form for every switch and direction, and the change is never made
// afterwards: nothing of it reaches the service once it goes on. One case a
// switch and direction, each on its own test, so they run side by side.

#include <algorithm>
#include <chrono>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <gtest/gtest.h>

#include "actions/operation_encoding.hpp"
#include "base/testing/scoped_env.hpp"
#include "base/testing/temp_dir.hpp"
#include "bus_fixture.hpp"
#include "test_support.hpp"
#include "vesk_ui/testing/harness.hpp"
#include "vesk_ui/widgets/text.hpp"
#include "widgets/message_strip.hpp"

namespace settings::stuck_switches {
namespace {

using system_backend::testing::MockBus;
using vesk_ui::StartOutcome;
namespace nm = system_backend::testing::network_mock;

constexpr const char* bluez = "org.bluez";
constexpr const char* profiles = "net.hadess.PowerProfiles";
constexpr const char* timedated = "org.freedesktop.timedate1";
constexpr const char* nm_settings = "/org/freedesktop/NetworkManager/Settings";
constexpr const char* wired_device = "/org/freedesktop/NetworkManager/Devices/eth";

// Short, yet long enough for a page's whole first reading of a mock with
// every core busy.
constexpr auto limit = std::chrono::milliseconds(2000);

struct Switch {
    const char* name;
    std::string_view action_id;
    // The payload that sets the switch on (for the power profile: Power
    // Saver; off is Balanced).
    std::string (*payload)(bool on);
    const char* bus_name;
    // What the service holds of the switch, as far as a change of it would
    // show there.
    std::function<std::string(MockBus&)> state;
    // The page reads its service again just before the switch is set, so
    // the change waits behind that reading.
    bool behind_a_reading = false;
    // What the page says while a change to `on` is on its way; none where
    // the change is made beside the page.
    std::string (*on_its_way)(bool on) = nullptr;
    // This machine cannot hold it on to begin with (a hotspot needs a name
    // and a password first), so only turning it on is tried.
    bool only_on = false;
};

enum class Direction { On, Off };

struct StuckCase {
    Switch toggle;
    Direction direction;
    bool to() const { return direction == Direction::On; }
};

std::string manager_flag(MockBus& bus, const char* name)
{
    return fmt::format("{}", bus.property(nm::nm, nm::nm_path, nm::nm, name).get<bool>());
}

// How many calls of these methods the network service has had at `path`.
std::string calls_of(MockBus& bus, const char* path, std::initializer_list<std::string_view> methods)
{
    std::size_t count = 0;
    for (const auto& call : bus.calls(nm::nm, path))
        for (auto method : methods)
            count += call == method ? 1 : 0;
    return fmt::format("{} calls of {}", count, fmt::join(methods, "/"));
}

std::string turning(std::string_view subject, bool on)
{
    return fmt::format("Turning {} {}\u2026", subject, on ? "on" : "off");
}

std::string enabled(std::string_view verb, bool on)
{
    return fmt::format(R"({{"{}":{{"enabled":{}}}}})", verb, on);
}

std::vector<Switch> switches()
{
    const auto network = actions::network_operation_id;
    const auto wifi = [](bool on) { return enabled("SetWifiEnabled", on); };
    const auto wireless = [](MockBus& bus) { return manager_flag(bus, "WirelessEnabled"); };
    const auto wifi_words = [](bool on) { return turning("Wi-Fi", on); };
    return {
        {"WiFi", network, wifi, nm::nm, wireless, false, wifi_words},
        {"WiFiBehindTheReading", network, wifi, nm::nm, wireless, true, wifi_words},
        {"AirplaneMode", network, [](bool on) { return enabled("SetAirplaneMode", on); }, nm::nm, wireless, false,
         [](bool on) { return turning("Airplane mode", on); }},
        {"Wired", network, [](bool on) { return enabled("SetWiredEnabled", on); }, nm::nm,
         [](MockBus& bus) {
             return calls_of(bus, nm::nm_path, {"ActivateConnection", "DeactivateConnection"}) + ", " +
                    calls_of(bus, wired_device, {"Disconnect"});
         }},
        {"Hotspot", network, [](bool on) { return enabled("SetHotspot", on); }, nm::nm,
         [](MockBus& bus) {
             return calls_of(bus, nm::nm_path,
                             {"ActivateConnection", "AddAndActivateConnection", "DeactivateConnection"}) +
                    ", " + calls_of(bus, nm_settings, {"AddConnection"});
         },
         false, [](bool on) { return turning("Hotspot", on); }, true},
        {"MobileBroadband", network, [](bool on) { return enabled("SetMobileBroadband", on); }, nm::nm,
         [](MockBus& bus) { return manager_flag(bus, "WwanEnabled"); }, false,
         [](bool on) { return turning("Mobile broadband", on); }},
        {"Bluetooth", actions::bluetooth_operation_id, [](bool on) { return enabled("SetPowered", on); }, bluez,
         [](MockBus& bus) {
             return fmt::format("{}",
                                bus.property(bluez, "/org/bluez/hci0", "org.bluez.Adapter1", "Powered").get<bool>());
         },
         false, [](bool on) { return turning("Bluetooth", on); }},
        {"PowerProfile", actions::power_operation_id,
         [](bool saver) {
             return fmt::format(R"({{"SetProfile":{{"profile":"{}"}}}})", saver ? "Power Saver" : "Balanced");
         },
         profiles,
         [](MockBus& bus) {
             return bus.property(profiles, "/net/hadess/PowerProfiles", profiles, "ActiveProfile").get<std::string>();
         },
         false, [](bool saver) { return fmt::format("Switching to {}\u2026", saver ? "Power Saver" : "Balanced"); }},
        {"AutomaticTime", actions::time_date_operation_id, [](bool on) { return enabled("SetAutomaticTime", on); },
         timedated,
         [](MockBus& bus) {
             return fmt::format("{}",
                                bus.property(timedated, "/org/freedesktop/timedate1", timedated, "NTP").get<bool>());
         }},
    };
}

// The texts of the page and of its message strip.
std::vector<std::string> texts_shown_in(vesk_ui::testing::Harness& harness)
{
    std::vector<std::string> texts;
    for (auto* widget : harness.find_by_type("Text"))
        texts.push_back(dynamic_cast<vesk_ui::Text*>(widget)->text);
    std::function<void(vesk_ui::Widget&)> strips = [&](vesk_ui::Widget& widget) {
        if (auto* strip = dynamic_cast<widgets::MessageStrip*>(&widget)) {
            for (auto* banner : strip->banners())
                texts.emplace_back(banner->text());
            return;
        }
        for (auto* child : widget.children_mut())
            strips(*child);
    };
    strips(harness.root());
    return texts;
}

// One text of the page or its message strip holds both parts.
bool says(vesk_ui::testing::Harness& harness, std::string_view first, std::string_view second)
{
    return std::ranges::any_of(texts_shown_in(harness), [&](const std::string& text) {
        return text.find(first) != std::string::npos && text.find(second) != std::string::npos;
    });
}

// Every text shown, for a failure's message.
std::string texts_shown(vesk_ui::testing::Harness& harness)
{
    return fmt::format("\"{}\"", fmt::join(texts_shown_in(harness), "\" \""));
}

std::vector<StuckCase> cases()
{
    std::vector<StuckCase> out;
    for (const auto& toggle : switches())
        for (auto direction : {Direction::On, Direction::Off})
            if (direction == Direction::On || !toggle.only_on)
                out.push_back({toggle, direction});
    return out;
}

class StuckSwitch : public ::testing::TestWithParam<StuckCase> {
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
            bus->resume(GetParam().toggle.bus_name);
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
    const auto& toggle = GetParam().toggle;
    const bool to = GetParam().to();
    const std::string settle = toggle.payload(!to);
    const std::string change = toggle.payload(to);
    testing::ProgramHarness program({}, testing::stuck_limits(limit));
    auto& harness = program.harness;
    // The page has read its service, which holds the other value.
    const auto settled = testing::outcome_of(harness, toggle.action_id, settle);
    ASSERT_TRUE(settled.starts_with("ok: ")) << settled;
    const std::string before = toggle.state(*bus);

    bus->pause(toggle.bus_name);
    if (toggle.behind_a_reading) {
        ASSERT_TRUE(harness.click_id("settings.network.refresh"));
    }
    const auto pressed = std::chrono::steady_clock::now();
    auto started = harness.start_operation(1, toggle.action_id, change);
    ASSERT_TRUE(std::holds_alternative<StartOutcome::Started>(started.outcome.value)) << change;
    // While the change is on its way, the page says so.
    if (toggle.on_its_way != nullptr) {
        const std::string words = toggle.on_its_way(to);
        EXPECT_TRUE(harness.run_until([&] { return testing::shows_containing(harness, words); }))
            << "the page does not say " << words;
    }
    // At its deadline the page says the change failed, naming what it is
    // about, in the same form whichever way the switch was set and wherever
    // the change got stuck.
    EXPECT_TRUE(harness.run_until([&] { return says(harness, "Could not change ", "did not answer in time"); },
                                  std::chrono::seconds(60)))
        << "the page does not say that " << change << " failed; it shows: " << texts_shown(harness);
    const auto failed_after = std::chrono::steady_clock::now() - pressed;
    // The service goes on while the change may still be on its way.
    bus->resume(toggle.bus_name);
    const std::string said = testing::said(testing::poll_until_answered(harness, started.handle));
    EXPECT_FALSE(said.starts_with("ok: ")) << said;
    EXPECT_NE(said.find("did not answer in time"), std::string::npos) << said;
    // One deadline from the press to the failure shown, the readings before
    // the change included: a second time-out would take twice the limit.
    EXPECT_LT(failed_after, 2 * limit) << "the failure was shown "
                                       << std::chrono::duration_cast<std::chrono::milliseconds>(failed_after).count()
                                       << " ms after the press";

    // The page reads the service again.
    std::string again;
    EXPECT_TRUE(harness.run_until(
        [&] {
            again = testing::outcome_of(harness, toggle.action_id, settle);
            return again.starts_with("ok: ");
        },
        std::chrono::seconds(60)))
        << again;
    EXPECT_EQ(toggle.state(*bus), before) << change << " reached the service after it was said to have failed";
}

INSTANTIATE_TEST_SUITE_P(EverySwitchEitherWay, StuckSwitch, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<StuckCase>& info) {
                             return std::string(info.param.toggle.name) +
                                    (info.param.direction == Direction::On ? "On" : "Off");
                         });

} // namespace
} // namespace settings::stuck_switches
