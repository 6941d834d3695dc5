/*
 * Checks the simulated time service: its NTP state, its choice of zone, and the clock and date it
 * formats. The service takes the zone name from the machine's state, but the list of zones and
 * their rules from a folder tree passed in beside it. Most failures tested here come from the two
 * disagreeing, such as a zone the state names and the tree does not list. A clock function can be
 * passed as well, which makes the formatted times repeatable.
 */
#include "vesk_test_source_dir.hpp"
#include "os_actions/time.hpp"

#include <gtest/gtest.h>

#include "sim/machine.hpp"
#include "sim/testing.hpp"
#include "os_actions/tzif.hpp"
#include "sim_backend/time.hpp"

namespace {

using namespace os_actions::time;
using namespace std::chrono;

constexpr std::string_view time_fixture = R"({
  "time": {"zone": "Europe/London", "ntp": true, "ntp_available": true, "synchronized": true,
           "source": "time.cloudflare.com"}
})";

// The zone files come from the test sources, so the results do not depend on the zones installed
// on the host.
vesk::SystemPaths zone_root() { return vesk::SystemPaths(std::string(vesk_test_source_dir()) + "/tests/fixtures/zoneroot"); }

// The date and time are taken as UTC; any shift to local time seen in a test is the service's
// work.
sys_seconds at(int y, unsigned m, unsigned d, int h, int min)
{
    return sys_days(year(y) / month(m) / day(d)) + hours(h) + minutes(min);
}

TEST(TimeTest, StatusAndNtp)
{
    auto machine = sim::testing::machine_from(time_fixture);
    SimTime time(machine, zone_root());
    auto status = time.get_time_sync_status();
    EXPECT_EQ(status.zone, "Europe/London");
    EXPECT_EQ(status.ntp, NtpState::Yes);
    EXPECT_EQ(status.synchronized, SyncState::Yes);
    EXPECT_EQ(status.source, "time.cloudflare.com");
    ASSERT_TRUE(time.set_ntp(false));
    status = time.get_time_sync_status();
    EXPECT_EQ(status.ntp, NtpState::No);
    // The fixture still had a source a moment ago: with NTP off, none is reported.
    EXPECT_FALSE(status.source.has_value());
    EXPECT_EQ(time.get_ntp(), false);

    // An empty time part is no error: what is missing is reported as unknown or not reported, not
    // as off.
    SimTime bare(sim::testing::machine_from(R"({"time": {}})"), zone_root());
    EXPECT_EQ(bare.get_time_sync_status().ntp, NtpState::Unknown);
    EXPECT_EQ(bare.get_time_sync_status().synchronized, SyncState::NotReported);
    EXPECT_FALSE(bare.get_ntp());
    SimTime none(sim::testing::machine_from("{}"), zone_root());
    EXPECT_FALSE(none.get_time_sync_status().zone.has_value());
    auto no_ntp = sim::testing::machine_from(R"({"time": {"ntp": false, "ntp_available": false}})");
    EXPECT_EQ(SimTime(no_ntp, zone_root()).set_ntp(true).error().text, "No NTP service is installed");
}

TEST(TimeTest, ZonesComeFromTheZoneTable)
{
    auto machine = sim::testing::machine_from(time_fixture);
    SimTime time(machine, zone_root());
    EXPECT_EQ(time.list_timezones().value(),
              (std::vector<std::string>{"America/New_York", "Asia/Tokyo", "Europe/London", "UTC"}));
    ASSERT_TRUE(time.set_timezone("Asia/Tokyo"));
    EXPECT_EQ(time.get_time_sync_status().zone, "Asia/Tokyo");
    EXPECT_EQ(time.set_timezone("Mars/Olympus").error().text, "Unknown time zone Mars/Olympus");
    EXPECT_EQ(time.set_timezone("../../etc/passwd").error().text, "Unknown time zone ../../etc/passwd");
    // The machine is the same and only the zone tree is gone, so the list must fail instead of
    // coming back empty.
    SimTime lost(machine, vesk::SystemPaths("/nonexistent"));
    EXPECT_EQ(lost.list_timezones().error().text, "The time zone table cannot be read");
}

TEST(TimeTest, ClockAndDateFollowTheZoneRules)
{
    auto machine = sim::testing::machine_from(time_fixture);
    sys_seconds now = at(2026, 7, 1, 12, 30);
    // The clock function captures now by reference, so assigning to now later moves this service's
    // clock. The first instant is 12:30 UTC, which London's summer offset of one hour turns into
    // 13:30.
    SimTime time(machine, zone_root(), [&] { return system_clock::time_point(now); });
    EXPECT_EQ(time.now_clock(true), "13:30");  // summer time
    EXPECT_EQ(time.now_clock(false), "1:30 PM");
    EXPECT_EQ(time.now_date(), "Wednesday, 1 July 2026");
    // In winter London is at UTC, so 00:05 stays 00:05. The hour 0 must read as 12 AM on the
    // twelve-hour clock.
    now = at(2026, 12, 14, 0, 5);
    EXPECT_EQ(time.now_clock(true), "00:05");
    EXPECT_EQ(time.now_clock(false), "12:05 AM");
    EXPECT_EQ(time.now_date(), "Monday, 14 December 2026");
    ASSERT_TRUE(time.set_timezone("UTC"));
    EXPECT_EQ(time.now_clock(true), "00:05");
    ASSERT_TRUE(time.set_timezone("Asia/Tokyo"));  // listed, but its rules are not in the fixture tree
    EXPECT_EQ(time.now_clock(true).error().text, "The rules of the time zone Asia/Tokyo cannot be read");
}

TEST(TimeTest, OnlyListedZonesAreReadAsRules)
{
    // A rules file for the name exists, but the zone table does not list it:
    // the name never becomes a path.
    auto machine = sim::testing::machine_from(R"({"time": {"zone": "Europe/Unlisted"}})");
    // The name comes straight from the state and never went through set_timezone(), so the reading
    // side has to check the table itself.
    SimTime time(machine, zone_root());
    EXPECT_EQ(time.now_clock(true).error().text, "Unknown time zone Europe/Unlisted");
    EXPECT_EQ(time.now_date().error().text, "Unknown time zone Europe/Unlisted");
}

TEST(TimeTest, TruncatedRulesAreAnError)
{
    // The first input starts like a rules file but ends inside the header; the second is longer
    // than a header but has the wrong opening bytes.
    EXPECT_FALSE(os_actions::time::detail::utc_offset("TZif2", sys_seconds{}));
    EXPECT_FALSE(os_actions::time::detail::utc_offset(std::string(60, 'x'), sys_seconds{}));
}

TEST(TimeState, ZoneSurvivesARestart)
{
    sim::testing::TempDir dir;
    auto file = dir.path() / "state.json";
    ASSERT_TRUE(SimTime(sim::testing::machine_in_file(time_fixture, file), zone_root()).set_timezone("America/New_York"));
    // A second machine is opened from the file alone, so the zone can only have come from what the
    // first one saved.
    SimTime again(sim::Machine::open(file, sim::Delays::none()).value(), zone_root());
    EXPECT_EQ(again.get_time_sync_status().zone, "America/New_York");
}

} // namespace
