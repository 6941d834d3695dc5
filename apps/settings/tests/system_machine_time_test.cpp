// Time & Date on the real machine with a system root of the test's own:
// tzdata installs more zones than its table of places names (zones merged
// away, and aliases), and every one of them is a zone the page shows and the
// action host may choose. Where timedated cannot say, the machine's own
// clock still gives the time and date.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "actions/operation_encoding.hpp"
#include "base/testing/scoped_env.hpp"
#include "base/testing/temp_dir.hpp"
#include "bus_fixture.hpp"
#include "panes/time_date/time_date_pane.hpp"
#include "test_support.hpp"
#include "vesk_ui/testing/harness.hpp"

namespace settings {
namespace {

constexpr const char* timedated = "org.freedesktop.timedate1";
constexpr const char* timedated_path = "/org/freedesktop/timedate1";

// Rules of a zone that is one hour ahead of UTC all year: a TZif file with
// no transitions and one type.
std::string fixed_offset_rules()
{
    std::string bytes = "TZif";
    bytes.append(16, '\0');
    auto count = [&](std::uint32_t value) {
        for (int shift = 24; shift >= 0; shift -= 8)
            bytes.push_back(static_cast<char>((value >> shift) & 0xff));
    };
    for (std::uint32_t value : {0u, 0u, 0u, 0u, 1u, 4u})
        count(value);
    count(3600);
    bytes.push_back('\0');
    bytes.push_back('\0');
    bytes.append("CET", 4);
    return bytes;
}

// A zoneinfo tree as tzdata installs it, in small: its table of places
// names London alone; its list of what it installs has Amsterdam and Oslo
// too (zones of their own), and aliases, one of them a link to another
// folder's zone.
class ZoneRoot {
public:
    ZoneRoot()
    {
        const auto zoneinfo = dir.path() / "usr/share/zoneinfo";
        for (const char* folder : {"Europe", "Asia", "America", "US"})
            std::filesystem::create_directories(zoneinfo / folder);
        std::ofstream(zoneinfo / "zone1970.tab") << "# comment\nGB,GG,IM,JE\t+513030-0000731\tEurope/London\n";
        std::ofstream(zoneinfo / "tzdata.zi") << "# version test\n"
                                                 "R E 1981 ma - Mar lastSu 1u 1 S\n"
                                                 "Z Europe/London -0:1:15 - LMT 1847 D 1\n"
                                                 "Z Europe/Amsterdam 0:19:32 - LMT 1835\n"
                                                 "Z Europe/Oslo 0:43 - LMT 1895\n"
                                                 "Z Asia/Kolkata 5:53:28 - LMT 1854 Jun 28\n"
                                                 "Z America/New_York -4:56:2 - LMT 1883 N 18 17u\n"
                                                 "L Asia/Kolkata Asia/Calcutta\n"
                                                 "L America/New_York US/Eastern\n";
        for (const char* zone : {"Europe/London", "Europe/Amsterdam", "Europe/Oslo", "Asia/Kolkata",
                                 "America/New_York"})
            std::ofstream(zoneinfo / zone, std::ios::binary) << fixed_offset_rules();
        std::filesystem::create_symlink("Kolkata", zoneinfo / "Asia/Calcutta");
        std::filesystem::create_symlink("../America/New_York", zoneinfo / "US/Eastern");
        std::filesystem::create_directories(dir.path() / "etc");
    }

    vesk::testing::TempDir dir;
};

panes::TimeDatePane* time_pane(vesk_ui::testing::Harness& harness)
{
    auto found = harness.find_by_type("TimeDatePane");
    return found.empty() ? nullptr : dynamic_cast<panes::TimeDatePane*>(found.front());
}

bool clock_shown(vesk_ui::testing::Harness& harness)
{
    auto* pane = time_pane(harness);
    return pane != nullptr && !pane->state().reading && pane->state().clock_text != panes::time_date::unknown_value &&
           pane->state().date_text != panes::time_date::unknown_value;
}

class SystemMachineTime : public ::testing::Test {
protected:
    ZoneRoot zones;
    vesk::testing::ScopedEnv system_root{"VESK_SYSTEM_ROOT", zones.dir.path().string()};
    testing::SystemMachineSetting setting;
};

// timedated names a zone the table of places leaves out, or an alias: the
// page shows that zone as named, with its time and date, lists the zones
// and aliases tzdata installs, and a zone or alias outside the table is a
// choice the host may make.
TEST_F(SystemMachineTime, ZonesAndAliasesTzdataInstallsAreShownAndAccepted)
{
    struct Case {
        const char* named;
        const char* chosen;
    };
    const Case cases[] = {
        {"Europe/Amsterdam", "Europe/Oslo"},
        {"Asia/Calcutta", "US/Eastern"},
        {"US/Eastern", "Europe/Amsterdam"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.named);
        auto bus = system_backend::testing::MockBus::start();
        ASSERT_TRUE(bus);
        ASSERT_TRUE(bus->start_template("timedated", timedated,
                                        std::string(R"({"Timezone": ")") + c.named + R"(", "NTP": true})"));
        testing::ProgramHarness program([](SettingsApp& app) { app.select_pane(sections::time_date); });
        auto& harness = program.harness;
        ASSERT_TRUE(harness.run_until([&] { return clock_shown(harness); }, std::chrono::seconds(60)))
            << "the time and date of " << c.named << " are not shown";
        const auto& state = time_pane(harness)->state();
        EXPECT_EQ(state.current_zone, c.named);
        for (const char* zone : {"Europe/Amsterdam", "Europe/Oslo", "Asia/Calcutta", "US/Eastern", "UTC"})
            EXPECT_NE(std::ranges::find(state.zones, zone), state.zones.end()) << zone << " is not offered";

        const auto said = testing::outcome_of(harness, actions::time_date_operation_id,
                                              std::string(R"({"SetTimezone":{"timezone":")") + c.chosen + R"("}})");
        EXPECT_EQ(said, "ok: Time zone updated.");
        EXPECT_EQ(bus->property(timedated, timedated_path, timedated, "Timezone").get<std::string>(), c.chosen);
    }
}

// timedated absent from the bus, or stopped: the page says the time service
// cannot be read, and the time and date come from the machine's own clock
// in the zone its files name.
TEST_F(SystemMachineTime, WithoutTimedatedTheClockIsTheMachinesOwn)
{
    std::ofstream(zones.dir.path() / "etc/timezone") << "Europe/Oslo\n";
    for (const bool stuck : {false, true}) {
        SCOPED_TRACE(stuck ? "stuck" : "absent");
        auto bus = system_backend::testing::MockBus::start();
        ASSERT_TRUE(bus);
        if (stuck) {
            ASSERT_TRUE(bus->start_template("timedated", timedated, R"({"Timezone": "UTC", "NTP": true})"));
            bus->pause(timedated);
        }
        testing::ProgramHarness program([](SettingsApp& app) { app.select_pane(sections::time_date); },
                                        testing::stuck_limits(std::chrono::milliseconds(2000)));
        auto& harness = program.harness;
        ASSERT_TRUE(harness.run_until([&] { return clock_shown(harness); }, std::chrono::seconds(60)))
            << "the clock is not shown";
        const auto& state = time_pane(harness)->state();
        EXPECT_TRUE(state.unavailable.has_value());
        EXPECT_EQ(state.current_zone, "Europe/Oslo");
        if (stuck)
            bus->resume(timedated);
    }
}

} // namespace
} // namespace settings
