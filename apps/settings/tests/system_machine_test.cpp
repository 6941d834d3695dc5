// The application started for the real machine (VESK_MACHINE=system): a
// Bluetooth operation from the desktop's action host goes through the
// executor and the pane to BlueZ on the system bus, here a private bus with
// a mock BlueZ on it.

#include <chrono>
#include <filesystem>
#include <iostream>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "actions/operation_encoding.hpp"
#include "base/testing/scoped_env.hpp"
#include "base/testing/temp_dir.hpp"
#include "bus_fixture.hpp"
#include "panes/time_date/time_date_pane.hpp"
#include "test_support.hpp"
#include "vesk_ui/testing/harness.hpp"
#include "vesk_ui/widgets/text.hpp"
#include "vesk_ui/widgets/toggle.hpp"

namespace settings {
namespace {

using vesk_ui::PollOutcome;
using vesk_ui::StartOutcome;

constexpr std::uint8_t effect = 1;
constexpr const char* bluez = "org.bluez";
constexpr const char* adapter_path = "/org/bluez/hci0";

// Switched off through the action host, the adapter still holds the devices
// paired with it: the page keeps listing them, also opened afresh, and does
// not say that no device was found.
TEST(SystemMachine, BluetoothPowerOffFromTheActionHostReachesBlueZAndPairedDevicesStayListed)
{
    testing::IsolatedHome home;
    vesk::testing::ScopedEnv machine_kind{"VESK_MACHINE", "system"};
    auto bus = system_backend::testing::MockBus::start();
    ASSERT_TRUE(bus);
    ASSERT_TRUE(bus->start_template("bluez5", bluez));
    bus->call(bluez, "/", "org.bluez.Mock", "AddAdapter", std::string("hci0"), std::string("vesk"));
    bus->call(bluez, "/", "org.bluez.Mock", "AddDevice", std::string("hci0"), std::string("11:22:33:44:55:66"),
              std::string("Headset"));
    bus->call(bluez, "/", "org.bluez.Mock", "PairDevice", std::string("hci0"), std::string("11:22:33:44:55:66"),
              std::uint32_t{0x240404});
    ASSERT_TRUE(bus->property(bluez, adapter_path, "org.bluez.Adapter1", "Powered").get<bool>());

    testing::ProgramHarness program;
    auto& [app, harness] = program;
    harness.run_until_settled(20);

    auto start = harness.start_operation(effect, actions::bluetooth_operation_id, R"({"SetPowered":{"enabled":false}})");
    ASSERT_TRUE(std::holds_alternative<StartOutcome::Started>(start.outcome.value));
    EXPECT_EQ(harness.poll_until_done(start.handle), PollOutcome::completed(start.handle, "Bluetooth disabled."));
    EXPECT_EQ(app->current_pane(), sections::bluetooth);
    EXPECT_FALSE(bus->property(bluez, adapter_path, "org.bluez.Adapter1", "Powered").get<bool>());
    harness.run_until_settled(20);
    for (int opened = 0; opened < 2; ++opened) {
        SCOPED_TRACE(opened);
        EXPECT_TRUE(harness.run_until([&] { return testing::shows_containing(harness, "Headset"); }));
        EXPECT_FALSE(testing::shows_containing(harness, "No devices found"));
        ASSERT_TRUE(testing::click_in_view(harness, "About"));
        ASSERT_TRUE(testing::click_in_view(harness, "Bluetooth"));
    }
}

// Without AccountsService the accounts come from the passwd and group files
// of the system root, here the test's own folder; automatic login, which
// only that service can read or change, is not offered, and a request for
// it fails with the reason instead of counting as done.
TEST(SystemMachine, WithoutAccountsServiceAutomaticLoginIsNotOffered)
{
    testing::IsolatedHome home;
    vesk::testing::TempDir root;
    std::filesystem::create_directories(root.path() / "etc");
    std::ofstream(root.path() / "etc/passwd") << "root:x:0:0:root:/root:/bin/bash\n"
                                                 "bob:x:1001:1001:Bob:/home/bob:/bin/bash\n";
    std::ofstream(root.path() / "etc/group") << "sudo:x:27:\n";
    vesk::testing::ScopedEnv system_root{"VESK_SYSTEM_ROOT", root.path().string()};
    vesk::testing::ScopedEnv user{"USER", "ada"};
    vesk::testing::ScopedEnv machine_kind{"VESK_MACHINE", "system"};
    auto bus = system_backend::testing::MockBus::start();
    ASSERT_TRUE(bus);

    testing::ProgramHarness program;
    auto& [app, harness] = program;
    harness.run_until_settled(20);
    app->select_pane(sections::users);
    // The account files are read on the pane's worker.
    EXPECT_TRUE(harness.run_until([&] { return harness.find_by_id("settings.users.role.bob") != nullptr; }));
    harness.run_until_settled(20);
    EXPECT_EQ(harness.find_by_id("settings.users.autologin.bob"), nullptr);

    auto start = harness.start_operation(effect, actions::user_operation_id,
                                         R"({"SetAutologin":{"username":"bob","enabled":false}})");
    ASSERT_TRUE(std::holds_alternative<StartOutcome::Started>(start.outcome.value));
    auto done = testing::poll_until_answered(harness, start.handle);
    const auto* failed = std::get_if<PollOutcome::Failed>(&done.value);
    ASSERT_NE(failed, nullptr) << "a request against an unread state succeeded";
    EXPECT_NE(failed->message.find("without AccountsService"), std::string::npos) << failed->message;
}

// Where a test looks only at how a request ends, the frozen service is
// given a short limit: it ends the same way after half a second. Where it
// also looks at the page while it is being read, the limit leaves it that
// long on a machine whose every core is busy.
const auto frozen_limits = testing::stuck_limits(std::chrono::milliseconds(500));
const auto reading_limits = testing::stuck_limits(std::chrono::seconds(2));

// BlueZ missing from the bus, and BlueZ frozen (its name held, no answer):
// the state is unknown, so the request for the state an adapter is assumed
// to have fails instead of being taken for done, and frames go on while the
// read is out.
TEST(SystemMachine, BluetoothThatCannotBeReadRefusesRequestsAndNeverHoldsTheWindow)
{
    struct Case {
        const char* name;
        bool frozen;
        const char* refusal;
    };
    const Case cases[] = {
        {"absent", false, "Bluetooth is unavailable on this device"},
        {"frozen", true, "The Bluetooth service did not answer in time"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing::IsolatedHome home;
        vesk::testing::ScopedEnv machine_kind{"VESK_MACHINE", "system"};
        auto bus = system_backend::testing::MockBus::start();
        ASSERT_TRUE(bus);
        if (c.frozen) {
            ASSERT_TRUE(bus->start_template("bluez5", bluez));
            bus->call(bluez, "/", "org.bluez.Mock", "AddAdapter", std::string("hci0"), std::string("vesk"));
            bus->pause(bluez);
        }

        testing::ProgramHarness program({}, frozen_limits);
        auto& harness = program.harness;
        harness.run_until_settled(20);

        auto start =
            harness.start_operation(effect, actions::bluetooth_operation_id, R"({"SetPowered":{"enabled":false}})");
        ASSERT_TRUE(std::holds_alternative<StartOutcome::Started>(start.outcome.value));
        std::uint64_t frames = 0;
        EXPECT_EQ(testing::poll_until_answered(harness, start.handle, &frames),
                  PollOutcome::failed(start.handle, "device_local_operation_failed",
                                      std::string("Could not change Bluetooth power: ") + c.refusal));
        if (c.frozen) {
            // The frozen service was waited on by the worker, not the frames.
            EXPECT_GT(frames, 1u);
            bus->resume(bluez);
            EXPECT_TRUE(bus->property(bluez, adapter_path, "org.bluez.Adapter1", "Powered").get<bool>());
        }
    }
}

// BlueZ and timedated missing from the bus, and frozen: a request the
// executor checks against the adapter, and a change of automatic time, are
// started at once; the frames go on while the executor's worker waits for
// the service, and the outcome is the service's own sentence.
TEST(SystemMachine, ChecksAndTimeChangesNeverHoldTheStart)
{
    constexpr const char* timedated = "org.freedesktop.timedate1";
    struct Case {
        const char* name;
        const char* service;
        const char* mock;
        std::string_view action_id;
        const char* payload;
        bool frozen;
        const char* sentence;
    };
    constexpr const char* connect = R"({"Connect":{"path":"/org/bluez/hci0/dev_00_11_22_33_44_55"}})";
    constexpr const char* automatic_time_off = R"({"SetAutomaticTime":{"enabled":false}})";
    const Case cases[] = {
        {"Bluetooth absent", bluez, "bluez5", actions::bluetooth_operation_id, connect, false,
         "Bluetooth is unavailable on this device"},
        {"Bluetooth frozen", bluez, "bluez5", actions::bluetooth_operation_id, connect, true,
         "The Bluetooth service did not answer in time"},
        {"time absent", timedated, "timedated", actions::time_date_operation_id, automatic_time_off, false,
         "The time service is unavailable on this device"},
        {"time frozen", timedated, "timedated", actions::time_date_operation_id, automatic_time_off, true,
         "The time service did not answer in time"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing::IsolatedHome home;
        vesk::testing::ScopedEnv machine_kind{"VESK_MACHINE", "system"};
        auto bus = system_backend::testing::MockBus::start();
        ASSERT_TRUE(bus);
        if (c.frozen) {
            ASSERT_TRUE(bus->start_template(c.mock, c.service));
            if (std::string_view(c.service) == bluez)
                bus->call(bluez, "/", "org.bluez.Mock", "AddAdapter", std::string("hci0"), std::string("vesk"));
            bus->pause(c.service);
        }

        testing::ProgramHarness program({}, frozen_limits);
        auto& [app, harness] = program;
        harness.run_until_settled(20);

        auto start = harness.start_operation(effect, c.action_id, c.payload);
        ASSERT_TRUE(std::holds_alternative<StartOutcome::Started>(start.outcome.value));
        std::uint64_t frames = 0;
        const auto outcome = testing::poll_until_answered(harness, start.handle, &frames);
        const auto* failed = std::get_if<PollOutcome::Failed>(&outcome.value);
        ASSERT_NE(failed, nullptr);
        EXPECT_EQ(failed->code, "device_local_operation_failed");
        EXPECT_EQ(failed->message, c.sentence);
        EXPECT_EQ(app->device_local_command_cell().get(), DeviceLocalCommand::none());
        EXPECT_FALSE(app->operation_executor().operation_running());
        if (c.frozen) {
            // The frozen service was waited on by the worker, not the frames.
            EXPECT_GT(frames, 1u);
            bus->resume(c.service);
        }
    }
}

using testing::shows_text;

// timedated frozen: the Time & Date page says it is reading, then that the
// time service did not answer, with no input; automatic time is neither
// shown on nor offered.
TEST(SystemMachine, TimeAndDateNameAFrozenTimeService)
{
    constexpr const char* timedated = "org.freedesktop.timedate1";
    testing::IsolatedHome home;
    vesk::testing::ScopedEnv machine_kind{"VESK_MACHINE", "system"};
    auto bus = system_backend::testing::MockBus::start();
    ASSERT_TRUE(bus);
    ASSERT_TRUE(bus->start_template("timedated", timedated));
    bus->pause(timedated);

    const auto opened = std::chrono::steady_clock::now();
    testing::ProgramHarness program([](SettingsApp& app) { app.select_pane(sections::time_date); }, reading_limits);
    auto& harness = program.harness;
    harness.run_until_settled(20);
    EXPECT_TRUE(shows_text(harness, "Reading time settings\u2026"));
    ASSERT_TRUE(harness.run_until([&] { return shows_text(harness, "The time service did not answer in time"); },
                                  std::chrono::seconds(60)));
    // For the record, not a bound: the page used to take one time-out per read.
    std::cout << "figure: sentence after "
              << std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - opened).count()
              << " ms\n";
    EXPECT_FALSE(shows_text(harness, "Reading time settings\u2026"));
    // Automatic time was not read: no switch says it is off.
    EXPECT_EQ(harness.find_by_id("time.auto"), nullptr);
    EXPECT_NE(harness.find_by_id("time.auto.unknown"), nullptr);
    bus->resume(timedated);
}

// timedated frozen after the page read it: automatic time switched off
// fails when the one deadline of that press passes, said on the page while
// the service is still frozen, and the page keeps what it showed meanwhile:
// it is never emptied to "Reading time settings…" again.
TEST(SystemMachine, TimeAndDateSayAStuckChangeAtItsOneDeadlineAndKeepThePage)
{
    constexpr const char* timedated = "org.freedesktop.timedate1";
    testing::IsolatedHome home;
    vesk::testing::ScopedEnv machine_kind{"VESK_MACHINE", "system"};
    auto bus = system_backend::testing::MockBus::start();
    ASSERT_TRUE(bus);
    ASSERT_TRUE(bus->start_template("timedated", timedated, R"({"Timezone": "UTC", "NTP": true})"));

    testing::ProgramHarness program([](SettingsApp& app) { app.select_pane(sections::time_date); }, reading_limits);
    auto& harness = program.harness;
    ASSERT_TRUE(harness.run_until([&] { return harness.find_by_id("time.auto") != nullptr; }, std::chrono::seconds(60)));

    bus->pause(timedated);
    const auto pressed = std::chrono::steady_clock::now();
    ASSERT_TRUE(harness.click_id("time.auto"));
    bool emptied = false;
    ASSERT_TRUE(harness.run_until(
        [&] {
            emptied = emptied || shows_text(harness, "Reading time settings\u2026");
            return testing::shows_containing(harness, "did not answer in time");
        },
        std::chrono::seconds(60)));
    // For the record, not a bound: the failure used to come after two
    // deadlines, the page empty during the second.
    std::cout << "figure: press to failure "
              << std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - pressed).count()
              << " ms\n";
    EXPECT_FALSE(emptied) << "the page was emptied while the change was on its way";
    EXPECT_NE(harness.find_by_id("time.h24"), nullptr) << "the page no longer shows its controls";
    bus->resume(timedated);
    EXPECT_TRUE(bus->property(timedated, "/org/freedesktop/timedate1", timedated, "NTP").get<bool>());
}

// timedated names no zone (what it answers where /etc/localtime is missing)
// and no system file names one: the page says that no time zone is set, and
// the time and date still show.
TEST(SystemMachine, TimeAndDateWithoutAZoneSayItAndStillShowTheClock)
{
    constexpr const char* timedated = "org.freedesktop.timedate1";
    testing::IsolatedHome home;
    vesk::testing::TempDir root;
    vesk::testing::ScopedEnv system_root{"VESK_SYSTEM_ROOT", root.path().string()};
    vesk::testing::ScopedEnv machine_kind{"VESK_MACHINE", "system"};
    auto bus = system_backend::testing::MockBus::start();
    ASSERT_TRUE(bus);
    ASSERT_TRUE(bus->start_template("timedated", timedated, R"({"Timezone": "", "NTP": true})"));

    testing::ProgramHarness program([](SettingsApp& app) { app.select_pane(sections::time_date); });
    auto& harness = program.harness;
    ASSERT_TRUE(harness.run_until([&] { return shows_text(harness, "No time zone is set: the clock runs in UTC"); },
                                  std::chrono::seconds(60)));
    auto* pane = dynamic_cast<panes::TimeDatePane*>(harness.find_by_type("TimeDatePane").front());
    ASSERT_NE(pane, nullptr);
    EXPECT_EQ(pane->state().current_zone, "UTC");
    EXPECT_NE(pane->state().clock_text, panes::time_date::unknown_value);
    EXPECT_NE(pane->state().date_text, panes::time_date::unknown_value);
}

// NetworkManager missing from the bus, and frozen: the first screen shows
// that the state is being read and then that it could not be, and the
// requests for the states the pane once assumed (Wi-Fi on, airplane mode
// and hotspot off) fail instead of being taken for done.
TEST(SystemMachine, NetworkThatCannotBeReadRefusesRequestsAndNeverHoldsTheWindow)
{
    constexpr const char* nm = "org.freedesktop.NetworkManager";
    struct Case {
        const char* name;
        bool frozen;
        const char* refusal;
    };
    const Case cases[] = {
        {"absent", false, "Networking is unavailable on this device"},
        {"frozen", true, "The network service did not answer in time"},
    };
    // Each refusal names the switch it is about.
    struct Request {
        const char* payload;
        const char* what;
    };
    const Request requests[] = {
        {R"({"SetWifiEnabled":{"enabled":true}})", "Wi-Fi power"},
        {R"({"SetAirplaneMode":{"enabled":false}})", "airplane mode"},
        {R"({"SetHotspot":{"enabled":false}})", "the hotspot"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing::IsolatedHome home;
        vesk::testing::ScopedEnv machine_kind{"VESK_MACHINE", "system"};
        auto bus = system_backend::testing::MockBus::start();
        ASSERT_TRUE(bus);
        if (c.frozen) {
            ASSERT_TRUE(bus->start_template("networkmanager", nm));
            bus->pause(nm);
        }

        testing::ProgramHarness program({}, reading_limits);
        auto& harness = program.harness;
        harness.run_until_settled(20);
        if (c.frozen) {
            EXPECT_TRUE(shows_text(harness, "Reading network state\u2026"));
        }

        for (const auto& request : requests) {
            SCOPED_TRACE(request.payload);
            auto start = harness.start_operation(effect, actions::network_operation_id, request.payload);
            ASSERT_TRUE(std::holds_alternative<StartOutcome::Started>(start.outcome.value));
            std::uint64_t frames = 0;
            EXPECT_EQ(testing::poll_until_answered(harness, start.handle, &frames),
                      PollOutcome::failed(start.handle, "device_local_operation_failed",
                                          fmt::format("Could not change {}: {}", request.what, c.refusal)));
        }
        harness.run_until_settled(20);
        EXPECT_TRUE(shows_text(harness, c.refusal));
        EXPECT_FALSE(shows_text(harness, "Reading network state\u2026"));
        // The radio it could not read is drawn as no switch at all.
        EXPECT_EQ(harness.find_by_id("network.wifi"), nullptr);
        EXPECT_NE(harness.find_by_id("network.wifi.unknown"), nullptr);
        if (c.frozen)
            bus->resume(nm);
    }
}

#if VESK_TEST_WITH_CUPS
// No scanning tool installed: the Printers page says scanners cannot be
// searched for here, never that none were found, since nothing was searched.
TEST(SystemMachine, ScannersWithoutTheScanningToolAreNotSaidToBeNone)
{
    testing::IsolatedHome home;
    vesk::testing::TempDir no_tools;
    vesk::testing::ScopedEnv path{"PATH", no_tools.path().string()};
    // A scheduler that refuses at once: the printers' part ends quickly.
    vesk::testing::ScopedEnv cups_server{"CUPS_SERVER", "127.0.0.1:1"};
    vesk::testing::ScopedEnv machine_kind{"VESK_MACHINE", "system"};
    auto bus = system_backend::testing::MockBus::start();
    ASSERT_TRUE(bus);

    testing::ProgramHarness program([](SettingsApp& app) { app.select_pane(sections::printers); });
    auto& harness = program.harness;
    EXPECT_TRUE(harness.run_until([&] {
        return testing::shows_text(harness,
                          "Scanners cannot be searched for on this device: the scanning tool is not installed.");
    }));
    EXPECT_FALSE(testing::shows_text(harness, "No SANE-compatible scanners found. Network eSCL/WSD scanners appear here "
                                     "through sane-airscan."));
}
#endif

} // namespace
} // namespace settings
