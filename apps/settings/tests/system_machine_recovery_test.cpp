// Panes on the real machine's services, in a real window driven by the
// launcher's own loop: a pane that shows its service as absent or not
// answering comes back by itself once the service does, with no input at
// all. Each case prints how long the pane took after the service returned.

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <string>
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
    // The host's programs are not this machine's: the pages find every tool
    // missing (the Printers page's scanner search among them).
    testing::SystemMachineSetting setting;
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

// The system's message bus daemon stops (SIGSTOP) after the pages' first
// reading: each page opened while it does not answer says so, naming the
// bus and not its service; once the daemon goes on, the page comes back by
// itself, with no input.
TEST(SystemMachineRecovery, PagesSayTheBusIsNotAnsweringAndComeBackWhenItDoes)
{
    using system_backend::testing::MockBus;
    namespace nm = system_backend::testing::network_mock;
    auto display = vesk_ui::testing::PrivateDisplay::start(1280, 800);
    if (!display)
        GTEST_SKIP() << "no X server could be started for a real window: " << display.error().text;
    auto bus = MockBus::start();
    ASSERT_TRUE(bus);
    ASSERT_TRUE(bus->start_template("networkmanager", nm::nm));
    bus->call(nm::nm, "/org/freedesktop", nm::mock, "AddWiFiDevice", std::string("wlan"), std::string("wlan0"),
              nm::activated);
    ASSERT_TRUE(bus->start_template("bluez5", "org.bluez"));
    bus->call("org.bluez", "/", "org.bluez.Mock", "AddAdapter", std::string("hci0"), std::string("vesk"));
    bus->call("org.bluez", "/", "org.bluez.Mock", "AddDevice", std::string("hci0"), std::string("11:22:33:44:55:66"),
              std::string("Headset"));
    ASSERT_TRUE(bus->start_template("upower", "org.freedesktop.UPower"));
    ASSERT_TRUE(bus->start_template("power_profiles_daemon", "net.hadess.PowerProfiles"));
    ASSERT_TRUE(bus->start_template("timedated", "org.freedesktop.timedate1", R"({"Timezone": "UTC"})"));
    ASSERT_TRUE(bus->start_accounts_service());
    bus->add_account("ada", 1000, true);
    bus->add_account("bob", 1001, false);
    constexpr const char* fwupd = "org.freedesktop.fwupd";
    ASSERT_TRUE(bus->start_object(fwupd, "/", fwupd));
    for (const char* method : {"GetDevices", "GetHistory", "GetRemotes"})
        bus->add_method(fwupd, "/", fwupd, method, "", "aa{sv}", "ret = []");
    // However the test ends, the daemon goes on, so its mocks can be ended.
    struct GoOn {
        MockBus& bus;
        ~GoOn() { bus.resume_daemon(); }
    } go_on{*bus};

    testing::SystemMachineSetting setting;
    vesk::testing::TempDir root;
    std::filesystem::create_directories(root.path() / "etc");
    std::ofstream(root.path() / "etc/passwd") << "ada:x:1000:1000:Ada:/home/ada:/bin/bash\n"
                                                 "bob:x:1001:1001:Bob:/home/bob:/bin/bash\n";
    vesk::testing::ScopedEnv system_root{"VESK_SYSTEM_ROOT", root.path().string()};
    vesk::testing::ScopedEnv user{"USER", "ada"};
    auto loop = RealLoop::start(
        *display, [] { return SettingsApp::create(testing::stuck_limits(std::chrono::milliseconds(1500))); },
        vesk_ui::testing::RealLoopOptions{.size = {1280, 800}, .application_id = "so.vesk.settings-bus-test"});
    ASSERT_TRUE(loop) << loop.error().text;
    // The first reading.
    ASSERT_TRUE((*loop)->wait_for_text("Internet access").has_value()) << last_texts(**loop);

    struct Page {
        PaneId pane;
        // What the page shows once it has read its services again.
        const char* recovered;
    };
    const Page pages[] = {
        {sections::bluetooth, "Headset"},
        {sections::power, "Balanced trades performance"},
        {sections::time_date, "Synchronized"},
        {sections::users, "Make administrator"},
        {sections::updates, "Check firmware"},
        {sections::network, "Internet access"},
    };
    for (const auto& page : pages) {
        SCOPED_TRACE(page.pane.title());
        bus->pause_daemon();
        auto row = (*loop)->centre_of(page.pane.title());
        ASSERT_TRUE(row.has_value()) << "no side bar row " << page.pane.title();
        (*loop)->click(*row);
        ASSERT_TRUE((*loop)->wait_for_text("The system's message bus is not answering").has_value())
            << "the page never said the bus is not answering; it shows" << last_texts(**loop);
        EXPECT_FALSE((*loop)->last_frame().shows("did not answer in time")) << last_texts(**loop);
        const auto returned = vesk_ui::Clock::now();
        bus->resume_daemon();
        auto shown = (*loop)->wait_for_text(page.recovered);
        ASSERT_TRUE(shown.has_value()) << "the page did not come back by itself; it shows" << last_texts(**loop);
        std::cout << fmt::format("[ figure   ] {}: back on screen {} ms after the bus daemon went on\n",
                                 page.pane.title(),
                                 std::chrono::duration_cast<std::chrono::milliseconds>(shown->at - returned).count());
    }
}

// NetworkManager comes onto the bus while the Network page says it is
// absent: its arrival causes one reading, which asks each object for its
// properties once and makes each other call once, as the mock's log of the
// calls it received tells. (The mock's own methods read its properties too:
// its ListConnections logs a Get and a GetAll of the settings object, once
// each when it is called once.)
TEST(SystemMachineRecovery, NetworkManagerComingBackIsReadOnceWithOneGetAllPerObject)
{
    namespace nm = system_backend::testing::network_mock;
    testing::SystemMachineSetting setting;
    const auto& folder = setting.no_tools;
    auto bus = system_backend::testing::MockBus::start();
    ASSERT_TRUE(bus);
    // NetworkManager with its Wi-Fi device from its first answer on.
    const auto template_file = folder.path() / "nm_with_wifi.py";
    std::ofstream(template_file) << "from dbusmock.templates import networkmanager as nm\n"
                                    "BUS_NAME = nm.BUS_NAME\nMAIN_OBJ = nm.MAIN_OBJ\n"
                                    "IS_OBJECT_MANAGER = nm.IS_OBJECT_MANAGER\nSYSTEM_BUS = nm.SYSTEM_BUS\n"
                                    "def load(mock, parameters):\n"
                                    "    nm.load(mock, parameters)\n"
                                    "    nm.AddWiFiDevice(mock, 'wlan', 'wlan0', 100)\n"
                                    "    mock.log('furnished')\n";
    const auto log = folder.path() / "calls.log";

    testing::ProgramHarness program;
    auto& harness = program.harness;
    ASSERT_TRUE(harness.run_until([&] { return testing::shows_text(harness, "Networking is unavailable on this device"); },
                                  std::chrono::seconds(60)));
    ASSERT_TRUE(bus->start_template(template_file.string(), nm::nm, std::nullopt, log.string()));
    ASSERT_TRUE(harness.run_until([&] { return testing::shows_text(harness, "Internet access"); },
                                  std::chrono::seconds(60)));

    // What the mock did to itself while it was furnished, and the signals
    // it sends, are not counted.
    std::map<std::string, int> calls;
    std::ifstream lines(log);
    bool furnished = false;
    for (std::string line; std::getline(lines, line);) {
        const auto call = line.substr(line.find(' ') + 1);
        if (furnished && !call.starts_with("emit "))
            ++calls[call];
        furnished = furnished || call == "furnished";
    }
    EXPECT_TRUE(furnished);
    ASSERT_TRUE(calls.contains("GetAll /org/freedesktop/NetworkManager org.freedesktop.NetworkManager"));
    EXPECT_TRUE(calls.contains("GetAll /org/freedesktop/NetworkManager/Devices/wlan org.freedesktop.NetworkManager.Device"));
    for (const auto& [call, count] : calls)
        EXPECT_EQ(count, 1) << call;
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
