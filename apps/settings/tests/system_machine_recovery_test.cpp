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
#include "base/testing/temp_dir.hpp"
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
    // The host's programs are not this machine's: the pages find every tool
    // missing (the Printers page's scanner search among them).
    vesk::testing::TempDir no_tools;
    vesk::testing::ScopedEnv path{"PATH", no_tools.path().string()};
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

// A service on the system bus, as its mock stands in for it.
struct BusService {
    const char* name;
    const char* template_name;
    const char* bus_name;
    PaneId pane;
    // What the pane says while the service is absent, and while it does
    // not answer; what it shows once back.
    const char* absent;
    const char* stuck;
    const char* recovered;
    // What the service holds once it runs. It takes its name before: the
    // pane may say on the way back that it has no adapter or device yet.
    std::function<void(system_backend::testing::MockBus&)> furnish;
};

TEST(SystemMachineRecovery, PanesComeBackWhenTheirBusServiceDoes)
{
    using system_backend::testing::MockBus;
    namespace nm = system_backend::testing::network_mock;
    const BusService services[] = {
        {"Bluetooth", "bluez5", "org.bluez", sections::bluetooth, "Bluetooth is unavailable on this device",
         "The Bluetooth service did not answer in time", "Headset",
         [](MockBus& bus) {
             bus.call("org.bluez", "/", "org.bluez.Mock", "AddAdapter", std::string("hci0"), std::string("vesk"));
             bus.call("org.bluez", "/", "org.bluez.Mock", "AddDevice", std::string("hci0"),
                      std::string("11:22:33:44:55:66"), std::string("Headset"));
         }},
        {"Network", "networkmanager", nm::nm, sections::network, "Networking is unavailable on this device",
         "The network service did not answer in time", "Internet access",
         [](MockBus& bus) {
             bus.call(nm::nm, "/org/freedesktop", nm::mock, "AddWiFiDevice", std::string("wlan"),
                      std::string("wlan0"), nm::activated);
         }},
    };
    for (const auto& service : services) {
        for (bool stuck : {false, true}) {
            const auto name = fmt::format("{}, {} {}", service.name, service.bus_name, stuck ? "stuck" : "absent");
            SCOPED_TRACE(name);
            auto bus = MockBus::start();
            ASSERT_TRUE(bus);
            auto start = [&] {
                ASSERT_TRUE(bus->start_template(service.template_name, service.bus_name));
                service.furnish(*bus);
            };
            if (stuck) {
                start();
                bus->pause(service.bus_name);
                expect_recovery(name, service.pane, service.stuck, service.recovered,
                                [&] { bus->resume(service.bus_name); });
            } else {
                expect_recovery(name, service.pane, service.absent, service.recovered, start);
            }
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
    expect_recovery("Printers, CUPS stuck", sections::printers, "The printing service did not answer in time",
                    "No configured printers.", [&] { cups.resume_scheduler(); });
}
#endif

} // namespace
} // namespace settings
