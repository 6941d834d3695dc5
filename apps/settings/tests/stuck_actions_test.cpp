// Every change of every section on the real machine with its service stuck
// (its name held on a private bus and nothing answered; PipeWire stopped;
// CUPS at a socket that accepts and never answers): none is reported as
// done. A change ends failed, or, where what it changes is the user's own
// preference (a power time-out, the hour cycle) or a value the pane keeps
// until the sound service can apply it, completed with an answer that says
// it was saved. One request a section, each section on its own test, so
// they run side by side. No service here is meant to answer, so their
// limits are short: one that never answers ends a request the same way
// after half a second as after the product's seconds.


#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "actions/operation_encoding.hpp"
#include "base/testing/scoped_env.hpp"
#include "base/testing/temp_dir.hpp"
#include "bus_fixture.hpp"
#include "stuck_port.hpp"
#include "pipewire_peer.hpp"
#include "test_support.hpp"
#include "vesk_ui/testing/harness.hpp"

namespace settings::stuck_actions {
namespace {

using vesk_ui::StartOutcome;

// What a request may end with while its service is stuck.
enum class May : std::uint8_t {
    // Not be reported as done: it fails (or is refused at its start).
    NotBeDone,
    // Be done and say it was saved: it changes only what Settings keeps
    // (and the desktop applies without the stuck service).
    SaySaved,
    // Be done: it changes what Settings keeps and applies itself.
    BeDone,
};

struct Request {
    std::string payload;
    May may = May::NotBeDone;
};

// Which stuck services a section's requests meet, beside the bus's.
enum class Needs : std::uint8_t { Bus, PipeWire, Cups };

struct Section {
    const char* name;
    std::string_view action_id;
    Needs needs = Needs::Bus;
    std::vector<Request> requests;
};

constexpr const char* bluez = "org.bluez";
constexpr const char* accounts = "org.freedesktop.Accounts";
constexpr const char* fwupd = "org.freedesktop.fwupd";
const std::string device = "/org/bluez/hci0/dev_00_11_22_33_44_55";
// A user the fixture's account files hold and no real machine does.
constexpr const char* user = "vesksweep";

std::vector<Section> sections_under_test()
{
    const auto bt = [](std::string_view verb) { return fmt::format(R"({{"{}":{{"path":"{}"}}}})", verb, device); };
    return {
        {"Network",
         actions::network_operation_id,
         Needs::Bus,
         {{R"("Refresh")"},
          {R"({"SetWifiEnabled":{"enabled":false}})"},
          {R"({"SetWiredEnabled":{"enabled":false}})"},
          {R"({"SetAirplaneMode":{"enabled":true}})"},
          {R"({"SetHotspot":{"enabled":true}})"},
          {R"({"SetMobileBroadband":{"enabled":true}})"},
          {R"("RunDiagnostics")"}}},
        {"Bluetooth",
         actions::bluetooth_operation_id,
         Needs::Bus,
         {{R"({"SetPowered":{"enabled":false}})"},
          {R"("StartScan")"},
          {R"("Refresh")"},
          {bt("Pair")},
          {bt("Connect")},
          {bt("Disconnect")},
          {bt("Forget")}}},
        {"Power",
         actions::power_operation_id,
         Needs::Bus,
         {{R"({"SetChargeLimit":{"percent":80}})"},
          {R"({"SetProfile":{"profile":"Power Saver"}})"},
          {R"({"SetAutoSuspend":{"enabled":false}})", May::SaySaved},
          {R"({"SetBlankTimeout":{"label":"5 minutes"}})", May::SaySaved},
          {R"({"SetLockTimeout":{"label":"15 minutes"}})", May::SaySaved},
          {R"({"SetSuspendTimeout":{"profile":"saver","label":"30 minutes"}})", May::SaySaved},
          {R"({"SetLidAction":{"action":"Lock screen"}})", May::SaySaved},
          {R"({"SetPowerKeyAction":{"action":"Do nothing"}})", May::SaySaved},
          {R"({"SetCriticalAction":{"action":"Lock screen"}})", May::SaySaved}}},
        {"TimeAndDate",
         actions::time_date_operation_id,
         Needs::Bus,
         {{R"({"SetAutomaticTime":{"enabled":false}})"},
          {R"({"SetTimezone":{"timezone":"Europe/Paris"}})"},
          {R"({"SetHourCycle":{"h24":false}})", May::BeDone}}},
        {"Users",
         actions::user_operation_id,
         Needs::Bus,
         {{fmt::format(R"({{"SetAdmin":{{"username":"{}","admin":true}}}})", user)},
          {fmt::format(R"({{"SetAutologin":{{"username":"{}","enabled":true}}}})", user)},
          {fmt::format(R"({{"Remove":{{"username":"{}","remove_files":false}}}})", user)}}},
        {"Displays",
         actions::display_operation_id,
         Needs::Bus,
         {{R"({"SetBrightness":{"value":0.2}})"}}},
        {"Updates",
         actions::update_operation_id,
         Needs::Bus,
         {{R"("Check")"},
          {R"("Restart")"},
          {R"("Rollback")"},
          {R"("RefreshFirmware")"},
          {R"("InstallFirmware")"},
          {R"({"SetAutomatic":{"enabled":false}})"},
          {R"({"SetSchedule":{"schedule":"Daily"}})"},
          {R"({"SetMetered":{"allowed":true}})"}}},
        {"Printers",
         actions::printer_operation_id,
         Needs::Cups,
         {{R"("Refresh")"},
          {R"("Discover")"},
          {R"({"SetDefault":{"name":"Office"}})"},
          {R"({"SetEnabled":{"name":"Office","enabled":false}})"},
          {R"({"Remove":{"name":"Office"}})"},
          {R"({"CancelJob":{"id":"Office-1"}})"},
          {R"({"RetryJob":{"id":"Office-1"}})"}}},
        {"Sound",
         actions::audio_operation_id,
         Needs::PipeWire,
         {{R"({"SetOutputVolume":{"value":0.2}})"},
          {R"({"SetOutputMuted":{"muted":true}})"},
          {R"({"SetInputVolume":{"value":0.2}})"},
          {R"({"SetBalance":{"value":0.2}})", May::SaySaved},
          {R"({"SetMono":{"enabled":true}})"},
          {R"({"SetDeviceProfile":{"device_id":40,"profile_index":1}})"},
          {R"({"RouteStream":{"stream_id":90,"playback":true,"device_id":41}})"},
          {R"({"SetStreamVolume":{"stream_id":90,"value":0.2}})"},
          {R"({"SetStreamMuted":{"stream_id":90,"muted":true}})"},
          {R"({"TestChannel":{"left":true}})"},
          {R"("ToggleMicrophoneMeter")"},
          {R"({"SelectOutput":{"device_id":41}})"},
          {R"({"SelectInput":{"device_id":42}})"},
          {R"({"RoutePlayback":{"stream_id":90,"device_id":41}})"},
          {R"({"RouteRecording":{"stream_id":91,"device_id":42}})"}}},
    };
}

// The machine's files as the system back end reads them: the account files
// with the sweep's user, a backlight, and nothing else.
void write_system_root(const std::filesystem::path& root)
{
    std::filesystem::create_directories(root / "etc");
    std::ofstream(root / "etc/passwd") << "ada:x:1000:1000:Ada:/home/ada:/bin/bash\n"
                                       << user << ":x:1001:1001:Sweep:/home/" << user << ":/bin/bash\n";
    std::ofstream(root / "etc/group") << "sudo:x:27:ada\n";
    const auto light = root / "sys/class/backlight/panel";
    std::filesystem::create_directories(light);
    std::ofstream(light / "brightness") << "50\n";
    std::ofstream(light / "max_brightness") << "100\n";
}

class StuckActions : public ::testing::TestWithParam<Section> {
protected:
    void SetUp() override
    {
        write_system_root(root.path());
        const auto& section = GetParam();
        // The host's programs are not this machine's: the product meets only
        // the tools of the peers started here, and finds every other one
        // missing (no scanner search, no systemctl, bootc or journalctl that
        // could start, restart or roll back anything of the host's).
        path.emplace("PATH", empty.path().string());
        if (section.needs == Needs::PipeWire) {
            if (!std::filesystem::exists("/usr/bin/pipewire"))
                GTEST_SKIP() << "PipeWire cannot be started here (scripts/setup installs it).";
            peer.emplace();
            ASSERT_TRUE(peer->ready());
        } else {
            // No PipeWire of the host's is asked.
            runtime_dir.emplace("XDG_RUNTIME_DIR", empty.path().string());
            // The PipeWire tools look for their daemon there, and find none.
            tools.emplace();
        }
        bus = system_backend::testing::MockBus::start();
        ASSERT_TRUE(bus);
        start_services();
        if (peer)
            peer->pause();
    }

    void TearDown() override
    {
        if (bus)
            for (const auto& name : paused)
                bus->resume(name);
        if (peer)
            peer->resume();
    }

    void start_and_pause(const std::string& name, const std::function<bool()>& start)
    {
        ASSERT_TRUE(start()) << name;
        bus->pause(name);
        paused.push_back(name);
    }

    void start_services()
    {
        start_and_pause("org.freedesktop.NetworkManager",
                        [&] { return bus->start_template("networkmanager", "org.freedesktop.NetworkManager"); });
        start_and_pause(bluez, [&] {
            if (!bus->start_template("bluez5", bluez))
                return false;
            bus->call(bluez, "/", "org.bluez.Mock", "AddAdapter", std::string("hci0"), std::string("vesk"));
            return true;
        });
        start_and_pause("org.freedesktop.UPower",
                        [&] { return bus->start_template("upower", "org.freedesktop.UPower"); });
        start_and_pause("net.hadess.PowerProfiles",
                        [&] { return bus->start_template("power_profiles_daemon", "net.hadess.PowerProfiles"); });
        start_and_pause("org.freedesktop.timedate1", [&] {
            return bus->start_template("timedated", "org.freedesktop.timedate1", R"({"Timezone": "UTC"})");
        });
        start_and_pause("org.freedesktop.login1", [&] { return bus->start_template("logind", "org.freedesktop.login1"); });
        start_and_pause(accounts, [&] { return bus->start_object(accounts, "/org/freedesktop/Accounts", accounts); });
        start_and_pause(fwupd, [&] { return bus->start_object(fwupd, "/", fwupd); });
    }

    testing::IsolatedHome home;
    vesk::testing::TempDir root;
    vesk::testing::TempDir empty;
    vesk::testing::ScopedEnv system_root{"VESK_SYSTEM_ROOT", root.path().string()};
    vesk::testing::ScopedEnv machine_kind{"VESK_MACHINE", "system"};
    vesk::testing::ScopedEnv user_name{"USER", "ada"};
    vesk::testing::ScopedEnv session{"XDG_SESSION_ID", std::nullopt};
    testing::StuckPort cups;
    vesk::testing::ScopedEnv cups_server{"CUPS_SERVER", fmt::format("127.0.0.1:{}", cups.port())};
    std::optional<vesk::testing::ScopedEnv> path;
    std::optional<vesk::testing::ScopedEnv> runtime_dir;
    std::optional<pipewire_testing::PipeWireTools> tools;
    std::optional<pipewire_testing::PipeWirePeer> peer;
    std::unique_ptr<system_backend::testing::MockBus> bus;
    std::vector<std::string> paused;
};

TEST_P(StuckActions, NoChangeIsReportedDoneWhileItsServiceIsStuck)
{
    const auto& section = GetParam();
    testing::ProgramHarness program({}, testing::stuck_limits(std::chrono::milliseconds(500)));
    auto& harness = program.harness;
    harness.run_until_settled(20);
    for (const auto& request : section.requests) {
        const auto said = testing::outcome_of(harness, section.action_id, request.payload);
        switch (request.may) {
        case May::NotBeDone:
            EXPECT_FALSE(said.starts_with("ok: ")) << request.payload << " was reported done: " << said;
            EXPECT_NE(said, "pending") << request.payload;
            // Nothing was read: nothing is said to be gone either, nor a
            // service that is there but stuck to be absent.
            EXPECT_EQ(said.find("no longer available"), std::string::npos) << request.payload << ": " << said;
            EXPECT_EQ(said.find("unavailable on this device"), std::string::npos) << request.payload << ": " << said;
            break;
        case May::SaySaved:
            EXPECT_TRUE(said.starts_with("ok: ") && said.find("saved") != std::string::npos)
                << request.payload << " did not say it was saved: " << said;
            break;
        case May::BeDone:
            EXPECT_TRUE(said.starts_with("ok: ")) << request.payload << ": " << said;
            break;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(EverySection, StuckActions, ::testing::ValuesIn(sections_under_test()),
                         [](const ::testing::TestParamInfo<Section>& info) { return std::string(info.param.name); });

} // namespace
} // namespace settings::stuck_actions
