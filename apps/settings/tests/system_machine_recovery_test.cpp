// Panes on the real machine's services, in a real window driven by the
// launcher's own loop: a pane that shows its service as absent or not
// answering comes back by itself once the service does, with no input at
// all. Each case prints how long the pane took after the service returned.

#include <chrono>
#include <functional>
#include <iostream>
#include <string_view>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "base/testing/scoped_env.hpp"
#include "bus_fixture.hpp"
#if VESK_TEST_WITH_CUPS
#include "cups_peer.hpp"
#endif
#include "settings_app.hpp"
#include "test_support.hpp"
#include "vesk_ui/testing/real_loop.hpp"

namespace settings {
namespace {

using vesk_ui::testing::RealLoop;

constexpr const char* bluez_service = "org.bluez";
constexpr const char* network_manager = "org.freedesktop.NetworkManager";

// What the last frame showed, for a failure's message.
std::string last_texts(const RealLoop& loop)
{
    std::string out;
    for (const auto& text : loop.last_frame().texts)
        out += " | " + text;
    return out;
}

// Opens `pane` on the real machine, waits until it says `failure`, lets the
// service come back with `back`, and waits, touching nothing, until it shows
// `recovered`.
void expect_recovery(std::string_view name, PaneId pane, std::string_view failure, std::string_view recovered,
                     const std::function<void()>& back)
{
    auto display = vesk_ui::testing::PrivateDisplay::start(1280, 800);
    if (!display)
        GTEST_SKIP() << "no X server could be started for a real window: " << display.error().text;
    testing::IsolatedHome home;
    vesk::testing::ScopedEnv machine_kind{"VESK_MACHINE", "system"};
    auto loop = RealLoop::start(
        *display, [] { return SettingsApp::create(); },
        vesk_ui::testing::RealLoopOptions{.size = {1280, 800}, .application_id = "so.vesk.settings-recovery-test"});
    ASSERT_TRUE(loop) << loop.error().text;
    // The section is opened as a person opens it, from the side bar.
    if (pane != network_pane) {
        auto row = (*loop)->centre_of(pane.title());
        ASSERT_TRUE(row.has_value()) << "no side bar row " << pane.title();
        (*loop)->click(*row);
    }
    ASSERT_TRUE((*loop)->wait_for_text(failure).has_value())
        << "the pane never said " << failure << "; it shows" << last_texts(**loop);

    const auto returned = vesk_ui::Clock::now();
    back();
    auto shown = (*loop)->wait_for_text(recovered);
    ASSERT_TRUE(shown.has_value()) << "the pane did not come back by itself; it shows" << last_texts(**loop);
    std::cout << fmt::format("[ figure   ] {}: back on screen {} ms after the service returned\n", name,
                             std::chrono::duration_cast<std::chrono::milliseconds>(shown->at - returned).count());
}

TEST(SystemMachineRecovery, BluetoothComesBackWhenBlueZDoes)
{
    for (bool stuck : {false, true}) {
        SCOPED_TRACE(stuck ? "BlueZ stuck" : "BlueZ absent");
        auto bus = system_backend::testing::MockBus::start();
        ASSERT_TRUE(bus);
        auto with_headset = [&] {
            bus->call(bluez_service, "/", "org.bluez.Mock", "AddAdapter", std::string("hci0"), std::string("vesk"));
            bus->call(bluez_service, "/", "org.bluez.Mock", "AddDevice", std::string("hci0"),
                      std::string("11:22:33:44:55:66"), std::string("Headset"));
        };
        if (stuck) {
            ASSERT_TRUE(bus->start_template("bluez5", bluez_service));
            with_headset();
            bus->pause(bluez_service);
            expect_recovery("Bluetooth, BlueZ stuck", sections::bluetooth,
                            "The Bluetooth service did not answer in time", "Headset",
                            [&] { bus->resume(bluez_service); });
        } else {
            // BlueZ takes its name before it has an adapter: the page may say
            // so on the way back.
            expect_recovery("Bluetooth, BlueZ absent", sections::bluetooth, "Bluetooth is unavailable on this device",
                            "Headset", [&] {
                                ASSERT_TRUE(bus->start_template("bluez5", bluez_service));
                                with_headset();
                            });
        }
    }
}

TEST(SystemMachineRecovery, NetworkComesBackWhenNetworkManagerDoes)
{
    for (bool stuck : {false, true}) {
        SCOPED_TRACE(stuck ? "NetworkManager stuck" : "NetworkManager absent");
        auto bus = system_backend::testing::MockBus::start();
        ASSERT_TRUE(bus);
        auto with_wifi = [&] {
            ASSERT_TRUE(bus->start_template("networkmanager", network_manager));
            bus->call(network_manager, "/org/freedesktop", system_backend::testing::network_mock::mock,
                      "AddWiFiDevice", std::string("wlan"), std::string("wlan0"),
                      system_backend::testing::network_mock::activated);
        };
        if (stuck) {
            with_wifi();
            bus->pause(network_manager);
            expect_recovery("Network, NetworkManager stuck", sections::network,
                            "The Networking service did not answer in time", "Internet access",
                            [&] { bus->resume(network_manager); });
        } else {
            // NetworkManager takes its name before it has a Wi-Fi device:
            // the page may say so on the way back.
            expect_recovery("Network, NetworkManager absent", sections::network,
                            "Networking is unavailable on this device", "Internet access", with_wifi);
        }
    }
}

#if VESK_TEST_WITH_CUPS
TEST(SystemMachineRecovery, PrintersComeBackWhenCupsAnswersAgain)
{
    cups_testing::CupsPeer cups;
    ASSERT_TRUE(cups.ready());
    vesk::testing::ScopedEnv server{"CUPS_SERVER", cups.server()};
    auto bus = system_backend::testing::MockBus::start();
    ASSERT_TRUE(bus);
    cups.pause_scheduler();
    expect_recovery("Printers, CUPS stuck", sections::printers, "CUPS did not answer within",
                    "No configured printers.", [&] { cups.resume_scheduler(); });
}
#endif

} // namespace
} // namespace settings
