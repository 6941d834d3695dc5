// The application on the real machine's services in a real window, driven
// through the launcher's own loop: an answer that comes late from a service
// must reach the screen without any input after it.

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "actions/operation_encoding.hpp"
#include "base/testing/scoped_env.hpp"
#include "base/testing/temp_dir.hpp"
#include "bus_fixture.hpp"
#include "settings_app.hpp"
#include "test_support.hpp"
#include "vesk_ui/runtime.hpp"
#include "vesk_ui/testing/real_loop.hpp"
#include "widgets/message_strip.hpp"

namespace settings {
namespace {

using vesk_ui::testing::RealLoop;

// NetworkManager frozen: the page says it is reading, and once the worker's
// call times out the unavailable sentence is painted with no input at all.
TEST(SystemMachineWindow, AServiceThatNeverAnswersIsShownAsSuchWithNoInput)
{
    constexpr const char* nm = "org.freedesktop.NetworkManager";
    auto display = vesk_ui::testing::PrivateDisplay::start(1280, 800);
    if (!display)
        GTEST_SKIP() << "no X server could be started for a real window: " << display.error().text;
    testing::IsolatedHome home;
    vesk::testing::ScopedEnv machine_kind{"VESK_MACHINE", "system"};
    auto bus = system_backend::testing::MockBus::start();
    ASSERT_TRUE(bus);
    ASSERT_TRUE(bus->start_template("networkmanager", nm));
    bus->pause(nm);

    auto loop = RealLoop::start(
        *display, [] { return SettingsApp::create(); },
        vesk_ui::testing::RealLoopOptions{.size = {1280, 800}, .application_id = "so.vesk.settings-window-test"});
    ASSERT_TRUE(loop) << loop.error().text;
    EXPECT_TRUE((*loop)->wait_for_text("Reading network state\u2026").has_value());
    EXPECT_TRUE((*loop)->wait_for_text("The network service did not answer in time").has_value())
        << "the late answer was never painted";
    bus->resume(nm);
}

// The texts of the open page's message strip.
std::vector<std::string> strip_texts(vesk_ui::Runtime& runtime)
{
    std::vector<std::string> out;
    std::function<void(vesk_ui::Widget&)> walk = [&](vesk_ui::Widget& widget) {
        if (auto* strip = dynamic_cast<widgets::MessageStrip*>(&widget)) {
            for (auto* banner : strip->banners())
                out.emplace_back(banner->text());
            return;
        }
        for (auto* child : widget.children_mut())
            walk(*child);
    };
    walk(runtime.root());
    return out;
}

// The Wi-Fi switch pressed while NetworkManager does not answer: the change
// fails at its deadline and says so. NetworkManager then answers again with
// Wi-Fi as it was, and the page reads on: the failure still stands in the
// strip, until the person closes it or Wi-Fi's state changes.
TEST(SystemMachineWindow, AFailedWiFiChangeStaysUntilClosedOrWiFiChanges)
{
    namespace nm = system_backend::testing::network_mock;
    constexpr std::string_view failure = "Could not change Wi-Fi power: The network service did not answer in time";
    // As painted: a long message is cut to one line.
    constexpr std::string_view painted = "Could not change Wi-Fi power";
    struct Case {
        const char* name;
        // Makes the failure go.
        std::function<void(RealLoop&, system_backend::testing::MockBus&)> end;
        // Wi-Fi's state on the service afterwards.
        bool wifi_after;
    };
    const Case cases[] = {
        {"closed with Escape", [](RealLoop& loop, auto&) { loop.key(vesk_ui::Key::Escape); }, true},
        {"Wi-Fi turned off elsewhere, then read",
         [](RealLoop& loop, system_backend::testing::MockBus& bus) {
             bus.call(nm::nm, nm::nm_path, "org.freedesktop.DBus.Properties", "Set", std::string(nm::nm),
                      std::string("WirelessEnabled"), sdbus::Variant(false));
             auto refresh = loop.centre_of("settings.network.refresh");
             ASSERT_TRUE(refresh.has_value());
             loop.click(*refresh);
         },
         false},
    };
    auto display = vesk_ui::testing::PrivateDisplay::start(1280, 800);
    if (!display)
        GTEST_SKIP() << "no X server could be started for a real window: " << display.error().text;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing::SystemMachineSetting setting;
        auto bus = system_backend::testing::MockBus::start();
        ASSERT_TRUE(bus);
        ASSERT_TRUE(bus->start_template("networkmanager", nm::nm));
        bus->call(nm::nm, "/org/freedesktop", nm::mock, "AddWiFiDevice", std::string("wlan"), std::string("wlan0"),
                  nm::activated);
        auto loop = RealLoop::start(
            *display, [] { return SettingsApp::create(testing::stuck_limits(std::chrono::milliseconds(2000))); },
            vesk_ui::testing::RealLoopOptions{.size = {1280, 800}, .application_id = "so.vesk.settings-window-test"});
        ASSERT_TRUE(loop) << loop.error().text;
        auto& window = **loop;
        ASSERT_TRUE(window.wait_for_text("Internet access").has_value()) << "the page never read the service";

        bus->pause(nm::nm);
        auto wifi = window.centre_of("network.wifi");
        ASSERT_TRUE(wifi.has_value());
        window.click(*wifi);
        auto failed = window.wait_for_text(painted);
        bus->resume(nm::nm);
        ASSERT_TRUE(failed.has_value()) << "the failed change was never said";

        // Read again once the service answers: the page shows its cards, and
        // the failure with them.
        auto back = window.wait_for_frame([&](const vesk_ui::testing::PaintedFrame& frame) {
            return frame.number > failed->number && frame.shows("Internet access");
        });
        ASSERT_TRUE(back.has_value()) << "the page never read the service again";
        EXPECT_TRUE(back->shows(painted)) << "the failure went when the service came back";
        std::vector<std::string> shown;
        ASSERT_TRUE(window.on_loop([&](vesk_ui::Runtime& runtime) { shown = strip_texts(runtime); }));
        EXPECT_EQ(shown, std::vector<std::string>{std::string(failure)});
        EXPECT_TRUE(bus->property(nm::nm, nm::nm_path, nm::nm, "WirelessEnabled").get<bool>());

        c.end(window, *bus);
        EXPECT_TRUE(window.wait_for_frame([&](const vesk_ui::testing::PaintedFrame& frame) {
            return !frame.shows(painted);
        }).has_value()) << "the failure stayed";
        EXPECT_EQ(bus->property(nm::nm, nm::nm_path, nm::nm, "WirelessEnabled").get<bool>(), c.wifi_after);
    }
}

// The Wi-Fi switch pressed either way while NetworkManager does not answer:
// the window says the change failed, naming the switch, in both directions.
TEST(SystemMachineWindow, AStuckWiFiChangeSaysItFailedEitherWay)
{
    namespace nm = system_backend::testing::network_mock;
    constexpr std::string_view painted = "Could not change Wi-Fi power";
    auto display = vesk_ui::testing::PrivateDisplay::start(1280, 800);
    if (!display)
        GTEST_SKIP() << "no X server could be started for a real window: " << display.error().text;
    for (const bool wifi_before : {true, false}) {
        SCOPED_TRACE(wifi_before ? "turned off" : "turned on");
        testing::SystemMachineSetting setting;
        auto bus = system_backend::testing::MockBus::start();
        ASSERT_TRUE(bus);
        ASSERT_TRUE(bus->start_template("networkmanager", nm::nm));
        bus->call(nm::nm, "/org/freedesktop", nm::mock, "AddWiFiDevice", std::string("wlan"), std::string("wlan0"),
                  nm::activated);
        bus->call(nm::nm, nm::nm_path, "org.freedesktop.DBus.Properties", "Set", std::string(nm::nm),
                  std::string("WirelessEnabled"), sdbus::Variant(wifi_before));
        auto loop = RealLoop::start(
            *display, [] { return SettingsApp::create(testing::stuck_limits(std::chrono::milliseconds(2000))); },
            vesk_ui::testing::RealLoopOptions{.size = {1280, 800}, .application_id = "so.vesk.settings-window-test"});
        ASSERT_TRUE(loop) << loop.error().text;
        auto& window = **loop;
        ASSERT_TRUE(window.wait_for_text("Internet access").has_value()) << "the page never read the service";

        bus->pause(nm::nm);
        auto wifi = window.centre_of("network.wifi");
        ASSERT_TRUE(wifi.has_value());
        window.click(*wifi);
        auto failed = window.wait_for_text(painted);
        bus->resume(nm::nm);
        EXPECT_TRUE(failed.has_value()) << "the failed change was never said";
        EXPECT_EQ(bus->property(nm::nm, nm::nm_path, nm::nm, "WirelessEnabled").get<bool>(), wifi_before);
    }
}

// A zone chosen through the action host while Time & Date is open: the page
// shows it once the change's answer comes, with no input. The bound is far
// below the page's next reading of its own and far above a loaded frame.
TEST(SystemMachineWindow, AZoneChosenThroughTheHostShowsWithNoInput)
{
    constexpr const char* timedated = "org.freedesktop.timedate1";
    auto display = vesk_ui::testing::PrivateDisplay::start(1280, 800);
    if (!display)
        GTEST_SKIP() << "no X server could be started for a real window: " << display.error().text;
    testing::SystemMachineSetting setting;
    auto bus = system_backend::testing::MockBus::start();
    ASSERT_TRUE(bus);
    ASSERT_TRUE(bus->start_template("timedated", timedated, R"({"Timezone": "UTC", "NTP": true})"));
    auto loop = RealLoop::start(
        *display, [] { return SettingsApp::create(); },
        vesk_ui::testing::RealLoopOptions{.size = {1280, 800}, .application_id = "so.vesk.settings-window-test"});
    ASSERT_TRUE(loop) << loop.error().text;
    auto& window = **loop;
    ASSERT_TRUE(window.on_loop(
        [](vesk_ui::Runtime& runtime) { dynamic_cast<SettingsApp&>(runtime.root()).select_pane(sections::time_date); }));
    ASSERT_TRUE(window.wait_for_text("Set time automatically").has_value()) << "the page never read timedated";
    ASSERT_FALSE(window.last_frame().shows("Asia/Tokyo"));

    bool started = false;
    ASSERT_TRUE(window.on_loop([&](vesk_ui::Runtime& runtime) {
        started = std::holds_alternative<vesk_ui::StartOutcome::Started>(
            runtime.action_host()
                .start_operation(runtime.root(), 1, actions::time_date_operation_id,
                                 R"({"SetTimezone":{"timezone":"Asia/Tokyo"}})")
                .outcome.value);
    }));
    ASSERT_TRUE(started);
    EXPECT_TRUE(window.wait_for_text("Asia/Tokyo", std::chrono::seconds(5)).has_value())
        << "the zone chosen did not reach the open window";
    EXPECT_EQ(bus->property(timedated, "/org/freedesktop/timedate1", timedated, "Timezone").get<std::string>(),
              "Asia/Tokyo");
}

} // namespace
} // namespace settings
