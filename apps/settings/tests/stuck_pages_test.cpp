// Pages on the real machine whose services are stuck (their names held on a
// private bus, nothing answered) or whose bus daemon is gone. What needs no
// service is drawn in the first frame; each service's part is read on its
// own and drawn when it answers or its one time-out ends, and a service that
// timed out is not asked again within the same reading. The time a stuck
// service costs a page is one time-out: reading the parts one after the
// other would cost at least two, which is what the figures below are held
// against.

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <string>
#include <string_view>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "base/testing/scoped_env.hpp"
#include "base/testing/temp_dir.hpp"
#include "bus_fixture.hpp"
#include "pipewire_peer.hpp"
#include "actions/operation_encoding.hpp"
#include "prefs/prefs.hpp"
#include "prefs/seed_document.hpp"
#include "system_backend/services.hpp"
#include "test_support.hpp"
#include "vesk_ui/testing/harness.hpp"
#include "vesk_ui/widgets/dropdown.hpp"
#include "vesk_ui/widgets/text.hpp"

namespace settings::stuck_pages {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using testing::shows_text;

constexpr const char* upower = "org.freedesktop.UPower";
constexpr const char* profiles = "net.hadess.PowerProfiles";
constexpr const char* fwupd = "org.freedesktop.fwupd";

// The services' limits in these tests: short, so a stuck service costs
// little, and long enough beside what a page costs to open that one
// time-out and two stay apart with every core busy.
const auto limits = testing::stuck_limits(2s);
const auto call_timeout = limits.call_timeout;

// The real machine's pages on a private bus; services stopped (SIGSTOP)
// by `pause` are let go again however the test ends, so they can be
// stopped.
struct StuckMachine {
    testing::IsolatedHome home;
    vesk::testing::ScopedEnv machine_kind{"VESK_MACHINE", "system"};
    std::unique_ptr<system_backend::testing::MockBus> bus = system_backend::testing::MockBus::start();
    // The host's programs are not this machine's: with none on PATH the
    // pages meet tools that are not installed, never the host's systemctl.
    vesk::testing::TempDir no_tools;
    vesk::testing::ScopedEnv path{"PATH", no_tools.path().string()};
    std::vector<std::string> paused;

    void pause(const std::string& name)
    {
        bus->pause(name);
        paused.push_back(name);
    }
    void resume_all()
    {
        for (const auto& name : paused)
            bus->resume(name);
        paused.clear();
    }
    ~StuckMachine()
    {
        if (bus)
            resume_all();
    }
    // How often the mock at `path` was called with `method`, once it runs
    // again (the calls it was sent while stopped are then taken).
    std::size_t calls_of(const std::string& name, const std::string& path, std::string_view method)
    {
        std::size_t count = 0;
        for (const auto& call : bus->calls(name, path))
            count += call == method ? 1 : 0;
        return count;
    }
};


int since(Clock::time_point start)
{
    return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

// UPower and power-profiles-daemon stuck: the suspend, blank and lock
// settings (the user's own) are in the first frame; the profile and the
// battery each say they did not answer, both within one time-out; the
// history does not ask UPower again.
TEST(StuckPages, PowerShowsTheUsersOwnSettingsAtOnceAndEndsWithinOneTimeOut)
{
    StuckMachine machine;
    ASSERT_TRUE(machine.bus);
    auto record = prefs::load();
    record.power.lock_minutes = 30;
    ASSERT_TRUE(prefs::seed::save(record));
    ASSERT_TRUE(machine.bus->start_template("upower", upower));
    ASSERT_TRUE(machine.bus->start_template("power_profiles_daemon", profiles));
    machine.pause(upower);
    machine.pause(profiles);

    const auto opened = Clock::now();
    testing::ProgramHarness program([](SettingsApp& app) { app.select_pane(sections::power); }, limits);
    auto& harness = program.harness;
    harness.frame();
    auto* lock = dynamic_cast<vesk_ui::Dropdown*>(harness.find_by_id("power.lock"));
    ASSERT_NE(lock, nullptr) << "the lock setting is not in the first frame";
    ASSERT_LT(lock->selected(), lock->options().size());
    EXPECT_EQ(lock->options().at(lock->selected()), "30 minutes");
    EXPECT_NE(harness.find_by_id("power.blank"), nullptr);
    EXPECT_NE(harness.find_by_id("power.suspend"), nullptr);
    EXPECT_TRUE(shows_text(harness, "Reading the battery\u2026"));

    const std::string battery = "The battery service did not answer in time";
    ASSERT_TRUE(harness.run_until(
        [&] {
            return shows_text(harness, battery) &&
                   shows_text(harness, "The power profile service did not answer in time.");
        },
        60s));
    const int ended = since(opened);
    std::cout << "figure: Power page whole after " << ended << " ms\n";
    // The profile, the battery and the battery's history one after the
    // other, or the history asking UPower again, would take two.
    EXPECT_LT(ended, 2 * call_timeout.count()) << "the page waited for one service after the other";
    EXPECT_FALSE(shows_text(harness, "Reading the battery\u2026"));
}

// fwupd stuck: the operating system's part is shown while the firmware is
// read, and the firmware's after one time-out, the history not asked after
// the listing timed out; a firmware refresh ends after one time-out too.
TEST(StuckPages, UpdatesShowsTheSystemAtOnceAndTheFirmwareWithinOneTimeOut)
{
    StuckMachine machine;
    ASSERT_TRUE(machine.bus);
    ASSERT_TRUE(machine.bus->start_object(fwupd, "/", fwupd));
    machine.bus->add_method(fwupd, "/", fwupd, "GetDevices", "", "aa{sv}", "ret = []");
    machine.bus->add_method(fwupd, "/", fwupd, "GetHistory", "", "aa{sv}", "ret = []");
    machine.bus->add_method(fwupd, "/", fwupd, "GetRemotes", "", "aa{sv}", "ret = []");
    machine.pause(fwupd);

    const auto opened = Clock::now();
    testing::ProgramHarness program([](SettingsApp& app) { app.select_pane(sections::updates); }, limits);
    auto& harness = program.harness;
    // The first frame holds the whole page, its rows waiting for their values.
    for (auto card : {"Update overview", "Software updates", "Device firmware", "Details", "How updates work"})
        EXPECT_TRUE(shows_text(harness, card)) << card << " is not in the first frame";
    ASSERT_TRUE(harness.run_until([&] { return shows_text(harness, "Current version"); }, 60s));
    std::cout << "figure: Updates system part after " << since(opened) << " ms\n";
    EXPECT_TRUE(shows_text(harness, "Reading device firmware\u2026"));

    const std::string said = "The firmware update service did not answer in time";
    ASSERT_TRUE(harness.run_until([&] { return shows_text(harness, said); }, 60s));
    const int ended = since(opened);
    std::cout << "figure: Updates page whole after " << ended << " ms\n";
    EXPECT_LT(ended, 2 * call_timeout.count()) << "the page waited for the firmware listing and then its history";

    const auto asked = Clock::now();
    auto started = harness.start_operation(1, actions::update_operation_id, R"("RefreshFirmware")");
    ASSERT_TRUE(std::holds_alternative<vesk_ui::StartOutcome::Started>(started.outcome.value));
    EXPECT_EQ(testing::said(testing::poll_until_answered(harness, started.handle)),
              "failed: Firmware metadata could not be refreshed: " + said);
    const int refreshed = since(asked);
    std::cout << "figure: refresh-firmware answered after " << refreshed << " ms\n";
    EXPECT_LT(refreshed, 2 * call_timeout.count());

    machine.resume_all();
    EXPECT_EQ(machine.calls_of(fwupd, "/", "GetHistory"), 0u) << "fwupd was asked again after it timed out";
}

// A stand-in for one of PipeWire's tools that notes each run in `log` and
// hands over to the real one.
void counting_tool(const std::filesystem::path& folder, std::string_view tool, const std::filesystem::path& log)
{
    const auto path = folder / tool;
    std::ofstream(path) << "#!/bin/sh\necho run >> '" << log.string() << "'\nexec /usr/bin/" << tool << " \"$@\"\n";
    ::chmod(path.c_str(), 0755);
}

// PipeWire stopped (its socket accepts, nothing answers): the privacy page
// says the microphone cannot be read after the microphone's own read timed
// out, without reading the audio graph as well.
TEST(StuckPages, PrivacyStopsAtTheFirstReadTheSoundServiceDoesNotAnswer)
{
    if (!std::filesystem::exists("/usr/bin/pipewire") || !std::filesystem::exists("/usr/bin/pw-dump"))
        GTEST_SKIP() << "PipeWire cannot be started here (scripts/setup installs it).";
    pipewire_testing::PipeWirePeer peer;
    ASSERT_TRUE(peer.ready());
    StuckMachine machine;
    ASSERT_TRUE(machine.bus);
    vesk::testing::TempDir tools;
    const auto log = tools.path() / "pw-dump.log";
    counting_tool(tools.path(), "pw-dump", log);
    // The PipeWire tools of the peer this test started (its fixture names
    // them) beside the counting one, and no other host program.
    for (const char* tool : {"pw-metadata", "pw-play", "wpctl"})
        std::filesystem::create_symlink(std::filesystem::path("/usr/bin") / tool, tools.path() / tool);
    vesk::testing::ScopedEnv counted_path("PATH", tools.path().string());
    peer.pause();

    const auto opened = Clock::now();
    testing::ProgramHarness program([](SettingsApp& app) { app.select_pane(sections::permissions); }, limits);
    auto& harness = program.harness;
    ASSERT_TRUE(harness.run_until(
        [&] {
            return testing::shows_containing(harness, "Which applications use the microphone cannot be read: The sound service "
                                             "did not answer in time");
        },
        60s));
    const int ended = since(opened);
    std::cout << "figure: privacy page whole after " << ended << " ms\n";
    EXPECT_LT(ended, 2 * limits.sound_limit->count());
    peer.resume();
    EXPECT_FALSE(std::filesystem::exists(log)) << "the audio graph was read after the sound service timed out";
}

// The system's message bus daemon stopped: the pages say that, not that
// their service is absent from this device.
TEST(StoppedBus, PagesSayTheMessageBusIsNotAnswering)
{
    StuckMachine machine;
    ASSERT_TRUE(machine.bus);
    machine.bus->stop_daemon();
    testing::ProgramHarness program;
    auto& [app, harness] = program;
    constexpr std::string_view bus_down = "The system's message bus is not answering";
    int page = 0;
    for (auto section : {sections::network, sections::bluetooth, sections::power}) {
        SCOPED_TRACE(page++);
        app->select_pane(section);
        EXPECT_TRUE(harness.run_until([&] { return testing::shows_containing(harness, bus_down); }, 60s));
        EXPECT_FALSE(testing::shows_containing(harness, "unavailable on this device"));
    }
}

// A control whose service is stuck or absent claims no value: no switch
// drawn off, no slider at 0, from the first frame to the end of the
// reading; "Unknown" stands in its place, and is what assistive technology
// reads as the row's value.
struct UnreadControls {
    const char* name;
    PaneId section;
    // Starts the section's service and stops it; none: the service is
    // absent.
    std::function<void(StuckMachine&)> stick;
    std::vector<std::string> ids;
    // What the page says once the reading ended.
    std::string_view said;

    friend void PrintTo(const UnreadControls& controls, std::ostream* out) { *out << controls.name; }
};

class UnreadControlsTest : public ::testing::TestWithParam<UnreadControls> {};

TEST_P(UnreadControlsTest, ShowNoValueTheyDidNotRead)
{
    const auto& param = GetParam();
    // No PipeWire of the host's is asked: Sound is absent.
    vesk::testing::TempDir empty;
    vesk::testing::ScopedEnv runtime_dir("XDG_RUNTIME_DIR", empty.path().c_str());
    vesk::testing::ScopedEnv remote("PIPEWIRE_REMOTE", nullptr);
    StuckMachine machine;
    // The PipeWire tools, on the machine's own PATH, look for their daemon
    // in the empty folder of the test's, and find none there.
    pipewire_testing::PipeWireTools tools;
    ASSERT_TRUE(machine.bus);
    if (param.stick)
        param.stick(machine);
    testing::ProgramHarness program([&](SettingsApp& app) { app.select_pane(param.section); });
    auto& harness = program.harness;
    const auto claims_no_value = [&](bool ended) {
        for (const auto& id : param.ids) {
            SCOPED_TRACE(id);
            EXPECT_EQ(harness.find_by_id(id), nullptr) << "a control drawn with a value nobody read";
            // While it reads, a page may hold back the row altogether.
            if (!ended && harness.find_by_id(id + ".unknown") == nullptr)
                continue;
            auto* unknown = dynamic_cast<vesk_ui::Text*>(harness.find_by_id(id + ".unknown"));
            ASSERT_NE(unknown, nullptr);
            EXPECT_EQ(unknown->text, "Unknown");
            ASSERT_TRUE(unknown->accessibility());
            EXPECT_EQ(unknown->accessibility()->value, "Unknown");
        }
    };
    harness.frame();
    claims_no_value(false);
    ASSERT_TRUE(harness.run_until([&] { return testing::shows_containing(harness, param.said); }, 60s));
    claims_no_value(true);
}

INSTANTIATE_TEST_SUITE_P(
    StuckOrAbsent, UnreadControlsTest,
    ::testing::Values(
        UnreadControls{"Bluetooth", sections::bluetooth,
                       [](StuckMachine& machine) {
                           ASSERT_TRUE(machine.bus->start_template("bluez5", "org.bluez"));
                           machine.bus->call("org.bluez", "/", "org.bluez.Mock", "AddAdapter", std::string("hci0"),
                                             std::string("vesk"));
                           machine.pause("org.bluez");
                       },
                       {"bluetooth.toggle"}, "The Bluetooth service did not answer in time"},
        UnreadControls{"Network", sections::network,
                       [](StuckMachine& machine) {
                           ASSERT_TRUE(machine.bus->start_template("networkmanager", "org.freedesktop.NetworkManager"));
                           machine.pause("org.freedesktop.NetworkManager");
                       },
                       {"network.wifi", "settings.network.airplane"}, "The network service did not answer in time"},
        UnreadControls{"TimeAndDate", sections::time_date,
                       [](StuckMachine& machine) {
                           ASSERT_TRUE(machine.bus->start_template("timedated", "org.freedesktop.timedate1",
                                                                   R"({"Timezone": "UTC"})"));
                           machine.pause("org.freedesktop.timedate1");
                       },
                       {"time.auto"}, "The time service did not answer in time"},
        UnreadControls{"Sound", sections::sound, {}, {"audio.volume", "audio.mute", "audio.input_volume"},
                       "Sound is unavailable on this device"}),
    [](const ::testing::TestParamInfo<UnreadControls>& info) { return std::string(info.param.name); });

} // namespace
} // namespace settings::stuck_pages
