// The application on the real machine's services in a real window, driven
// through the launcher's own loop: an answer that comes late from a service
// must reach the screen without any input after it.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "actions/operation_encoding.hpp"
#include "bus_fixture.hpp"
#include "settings_app.hpp"
#include "test_support.hpp"
#include "vesk_ui/runtime.hpp"
#include "vesk_ui/testing/real_loop.hpp"
#include "widgets/message_strip.hpp"

namespace settings::system_machine_window {
namespace {

using system_backend::testing::MockBus;
using vesk_ui::testing::PrivateDisplay;
using vesk_ui::testing::RealLoop;
namespace nm = system_backend::testing::network_mock;

constexpr const char* bluez = "org.bluez";
constexpr const char* adapter_path = "/org/bluez/hci0";
constexpr const char* adapter_interface = "org.bluez.Adapter1";
constexpr const char* timedated = "org.freedesktop.timedate1";

// The application in a real window on `display`, over the real machine's
// services bounded by `limits`.
vesk::Result<std::unique_ptr<RealLoop>> open_window(const PrivateDisplay& display,
                                                    system_backend::SystemOptions limits = {})
{
    return RealLoop::start(
        display, [limits] { return SettingsApp::create(limits); },
        vesk_ui::testing::RealLoopOptions{.size = {1280, 800}, .application_id = "so.vesk.settings-window-test"});
}

// The bounds of a window whose service the test holds stuck: a press fails
// after two seconds rather than the product's five.
system_backend::SystemOptions stuck_bounds() { return testing::stuck_limits(std::chrono::milliseconds(2000)); }

// NetworkManager with one Wi-Fi device, Wi-Fi on or off.
void add_network(MockBus& bus, bool wifi_on)
{
    ASSERT_TRUE(bus.start_template("networkmanager", nm::nm));
    bus.call(nm::nm, "/org/freedesktop", nm::mock, "AddWiFiDevice", std::string("wlan"), std::string("wlan0"),
             nm::activated);
    bus.call(nm::nm, nm::nm_path, "org.freedesktop.DBus.Properties", "Set", std::string(nm::nm),
             std::string("WirelessEnabled"), sdbus::Variant(wifi_on));
}

bool wifi_on(MockBus& bus) { return bus.property(nm::nm, nm::nm_path, nm::nm, "WirelessEnabled").get<bool>(); }

// BlueZ with one adapter, powered or not.
void add_bluetooth(MockBus& bus, bool powered)
{
    ASSERT_TRUE(bus.start_template("bluez5", bluez));
    bus.call(bluez, "/", "org.bluez.Mock", "AddAdapter", std::string("hci0"), std::string("vesk"));
    bus.call(bluez, adapter_path, "org.freedesktop.DBus.Properties", "Set", std::string(adapter_interface),
             std::string("Powered"), sdbus::Variant(powered));
}

bool bluetooth_powered(MockBus& bus)
{
    return bus.property(bluez, adapter_path, adapter_interface, "Powered").get<bool>();
}

// Chooses the section as the side bar does, between two frames.
bool choose_section(RealLoop& window, PaneId section)
{
    return window.on_loop(
        [section](vesk_ui::Runtime& runtime) { dynamic_cast<SettingsApp&>(runtime.root()).select_pane(section); });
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

// Whether the switch with widget id `id` is on, as assistive technology
// reads it; none when there is no such switch.
std::optional<bool> switch_on(vesk_ui::Runtime& runtime, std::string_view id)
{
    std::function<std::optional<bool>(vesk_ui::Widget&)> walk = [&](vesk_ui::Widget& widget) -> std::optional<bool> {
        if (widget.widget_id() == std::optional<std::string>(id))
            if (auto node = widget.accessibility())
                return node->states.checked;
        for (auto* child : widget.children_mut())
            if (auto found = walk(*child))
                return found;
        return std::nullopt;
    };
    return walk(runtime.root());
}

// Holds `service` stuck, presses the switch `switch_id`, and waits, without
// waking the loop, for the window to paint `painted`; the service then goes
// on. The frame that painted it, none when none did.
std::optional<vesk_ui::testing::PaintedFrame> press_while_stuck(RealLoop& window, MockBus& bus, const char* service,
                                                                std::string_view switch_id, std::string_view painted)
{
    std::optional<vesk_ui::testing::PaintedFrame> failed;
    bus.pause(service);
    if (auto centre = window.centre_of(switch_id)) {
        window.click(*centre);
        failed = window.wait_for_text(painted);
    }
    bus.resume(service);
    return failed;
}

// NetworkManager frozen: the page says it is reading, and once the worker's
// call times out the unavailable sentence is painted with no input at all.
TEST(SystemMachineWindow, AServiceThatNeverAnswersIsShownAsSuchWithNoInput)
{
    auto display = PrivateDisplay::start(1280, 800);
    if (!display)
        GTEST_SKIP() << "no X server could be started for a real window: " << display.error().text;
    testing::SystemMachineSetting setting;
    auto bus = MockBus::start();
    ASSERT_TRUE(bus);
    ASSERT_TRUE(bus->start_template("networkmanager", nm::nm));
    bus->pause(nm::nm);

    auto loop = open_window(*display);
    ASSERT_TRUE(loop) << loop.error().text;
    EXPECT_TRUE((*loop)->wait_for_text("Reading network state\u2026").has_value());
    EXPECT_TRUE((*loop)->wait_for_text("The network service did not answer in time").has_value())
        << "the late answer was never painted";
    bus->resume(nm::nm);
}

// The Wi-Fi switch pressed while NetworkManager does not answer: the change
// fails at its deadline and says so. NetworkManager then answers again with
// Wi-Fi as it was, and the page reads on: the failure still stands in the
// strip, until the person closes it or Wi-Fi's state changes.
TEST(SystemMachineWindow, AFailedWiFiChangeStaysUntilClosedOrWiFiChanges)
{
    constexpr std::string_view failure = "Could not change Wi-Fi power: The network service did not answer in time";
    // As painted: a long message is cut to one line.
    constexpr std::string_view painted = "Could not change Wi-Fi power";
    struct Case {
        const char* name;
        // Makes the failure go.
        std::function<void(RealLoop&, MockBus&)> end;
        // Wi-Fi's state on the service afterwards.
        bool wifi_after;
    };
    const Case cases[] = {
        {"closed with Escape", [](RealLoop& loop, auto&) { loop.key(vesk_ui::Key::Escape); }, true},
        {"Wi-Fi turned off elsewhere, then read",
         [](RealLoop& loop, MockBus& bus) {
             bus.call(nm::nm, nm::nm_path, "org.freedesktop.DBus.Properties", "Set", std::string(nm::nm),
                      std::string("WirelessEnabled"), sdbus::Variant(false));
             auto refresh = loop.centre_of("settings.network.refresh");
             ASSERT_TRUE(refresh.has_value());
             loop.click(*refresh);
         },
         false},
    };
    auto display = PrivateDisplay::start(1280, 800);
    if (!display)
        GTEST_SKIP() << "no X server could be started for a real window: " << display.error().text;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing::SystemMachineSetting setting;
        auto bus = MockBus::start();
        ASSERT_TRUE(bus);
        add_network(*bus, true);
        auto loop = open_window(*display, stuck_bounds());
        ASSERT_TRUE(loop) << loop.error().text;
        auto& window = **loop;
        ASSERT_TRUE(window.wait_for_text("Internet access").has_value()) << "the page never read the service";

        const auto failed = press_while_stuck(window, *bus, nm::nm, "network.wifi", painted);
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
        EXPECT_TRUE(wifi_on(*bus));

        c.end(window, *bus);
        EXPECT_TRUE(window.wait_for_frame([&](const vesk_ui::testing::PaintedFrame& frame) {
            return !frame.shows(painted);
        }).has_value()) << "the failure stayed";
        EXPECT_EQ(wifi_on(*bus), c.wifi_after);
    }
}

// A switch pressed either way while its service does not answer: at the
// change's deadline the window says in its strip that the change failed,
// naming the switch; once the service answers again the switch shows the
// value in force, the failure still said, and the change is never made.
TEST(SystemMachineWindow, AStuckSwitchSaysItFailedEitherWay)
{
    struct Case {
        const char* name;
        void (*add_service)(MockBus&, bool on);
        bool (*on_service)(MockBus&);
        const char* service;
        std::optional<PaneId> section;
        // What shows once the page has read its service.
        std::string_view read;
        std::string_view switch_id;
        std::string_view failure;
    };
    const Case cases[] = {
        {"Wi-Fi", add_network, wifi_on, nm::nm, std::nullopt, "Internet access", "network.wifi",
         "Could not change Wi-Fi power: The network service did not answer in time"},
        {"Bluetooth", add_bluetooth, bluetooth_powered, bluez, sections::bluetooth, "Find devices", "bluetooth.toggle",
         "Could not change Bluetooth power: The Bluetooth service did not answer in time"},
    };
    auto display = PrivateDisplay::start(1280, 800);
    if (!display)
        GTEST_SKIP() << "no X server could be started for a real window: " << display.error().text;
    for (const auto& c : cases)
        for (const bool on_before : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (on_before ? " turned off" : " turned on"));
            testing::SystemMachineSetting setting;
            auto bus = MockBus::start();
            ASSERT_TRUE(bus);
            c.add_service(*bus, on_before);
            auto loop = open_window(*display, stuck_bounds());
            ASSERT_TRUE(loop) << loop.error().text;
            auto& window = **loop;
            if (c.section) {
                ASSERT_TRUE(choose_section(window, *c.section));
            }
            ASSERT_TRUE(window.wait_for_text(c.read).has_value()) << "the page never read the service";

            // As painted: a long message is cut to one line.
            const std::string painted(c.failure.substr(0, c.failure.find(':')));
            const auto failed = press_while_stuck(window, *bus, c.service, c.switch_id, painted);
            ASSERT_TRUE(failed.has_value()) << "the failed change was never said";

            // Stuck, the page could not read the switch either; once the
            // service answers it reads it again as it is, and the failure
            // still stands.
            ASSERT_TRUE(window.wait_for_frame([&](const vesk_ui::testing::PaintedFrame& frame) {
                return frame.number > failed->number && frame.shows(c.read);
            }).has_value()) << "the page never read the service again";
            std::vector<std::string> strip;
            std::optional<bool> switch_shows;
            ASSERT_TRUE(window.on_loop([&](vesk_ui::Runtime& runtime) {
                strip = strip_texts(runtime);
                switch_shows = switch_on(runtime, c.switch_id);
            }));
            EXPECT_EQ(strip, std::vector<std::string>{std::string(c.failure)});
            EXPECT_EQ(switch_shows, std::optional<bool>(on_before)) << "the switch does not show the value in force";
            EXPECT_EQ(c.on_service(*bus), on_before) << "the change was made after it was said to have failed";
        }
}

// A zone chosen through the action host while Time & Date is open: the page
// shows it once the change's answer comes, with no input. The section is
// chosen between two frames, as the change is asked, so nothing but the
// page's own readings brings the frames that show them.
TEST(SystemMachineWindow, AZoneChosenThroughTheHostShowsWithNoInput)
{
    auto display = PrivateDisplay::start(1280, 800);
    if (!display)
        GTEST_SKIP() << "no X server could be started for a real window: " << display.error().text;
    testing::SystemMachineSetting setting;
    auto bus = MockBus::start();
    ASSERT_TRUE(bus);
    ASSERT_TRUE(bus->start_template("timedated", timedated, R"({"Timezone": "UTC", "NTP": true})"));
    auto loop = open_window(*display);
    ASSERT_TRUE(loop) << loop.error().text;
    auto& window = **loop;
    ASSERT_TRUE(choose_section(window, sections::time_date));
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
    EXPECT_TRUE(window.wait_for_text("Asia/Tokyo").has_value()) << "the zone chosen did not reach the open window";
    EXPECT_EQ(bus->property(timedated, "/org/freedesktop/timedate1", timedated, "Timezone").get<std::string>(),
              "Asia/Tokyo");
}

} // namespace
} // namespace settings::system_machine_window
