#include "vesk_test_source_dir.hpp"
#include <algorithm>
#include <chrono>
#include <string>
#include <latch>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "base/testing/scoped_env.hpp"
#include "bus_fixture.hpp"
#include "system_backend/services.hpp"

namespace system_backend {
namespace {

using testing::MockBus;

constexpr const char* timedated = "org.freedesktop.timedate1";
constexpr const char* timedated_path = "/org/freedesktop/timedate1";
constexpr const char* profiles = "net.hadess.PowerProfiles";
constexpr const char* profiles_path = "/net/hadess/PowerProfiles";
constexpr const char* upower = "org.freedesktop.UPower";

// The zone table and rules of the fixture tree ("Europe/London" among them).
std::string zone_root() { return std::string(vesk_test_source_dir()) + "/../os_actions/tests/fixtures/zoneroot"; }

struct TimeMock : ::testing::Test {
    void SetUp() override
    {
        bus = MockBus::start();
        ASSERT_TRUE(bus);
        ASSERT_TRUE(bus->start_template("timedated", timedated, R"({"Timezone": "UTC", "NTP": true})"));
        services = system_services();
    }
    std::size_t count(const std::string& method)
    {
        auto calls = bus->calls(timedated, timedated_path);
        return static_cast<std::size_t>(std::count(calls.begin(), calls.end(), method));
    }

    vesk::testing::ScopedEnv root{"VESK_SYSTEM_ROOT", zone_root()};
    std::unique_ptr<MockBus> bus;
    os_actions::Services services;
};

TEST_F(TimeMock, ZoneAndAutomaticTimeGoThroughTimedated)
{
    auto status = services.time->get_time_sync_status();
    EXPECT_EQ(status.zone, "UTC");
    EXPECT_EQ(status.ntp, os_actions::time::NtpState::Yes);

    auto zones = services.time->list_timezones();
    ASSERT_TRUE(zones) << zones.error().text;
    EXPECT_TRUE(std::binary_search(zones->begin(), zones->end(), "Europe/London"));

    ASSERT_TRUE(services.time->set_timezone("Europe/London"));
    EXPECT_EQ(bus->property(timedated, timedated_path, timedated, "Timezone").get<std::string>(), "Europe/London");
    // The zone in force again, and a zone tzdata does not list: no call.
    ASSERT_TRUE(services.time->set_timezone("Europe/London"));
    EXPECT_EQ(services.time->set_timezone("Mars/Olympus").error().text, "Unknown time zone Mars/Olympus");
    EXPECT_EQ(count("SetTimezone"), 1u);

    ASSERT_TRUE(services.time->set_ntp(false));
    EXPECT_FALSE(bus->property(timedated, timedated_path, timedated, "NTP").get<bool>());
    ASSERT_TRUE(services.time->set_ntp(false));
    EXPECT_EQ(count("SetNTP"), 1u);
    EXPECT_TRUE(services.time->now_clock(true));
}

// timedated answers an empty zone where /etc/localtime is missing: no zone
// is named, and the clock runs in UTC.
TEST(TimeWithoutZone, AnEmptyZoneIsNoZoneAndTheClockStillReads)
{
    auto bus = MockBus::start();
    ASSERT_TRUE(bus);
    ASSERT_TRUE(bus->start_template("timedated", timedated, R"({"Timezone": "", "NTP": true})"));
    vesk::testing::ScopedEnv root{"VESK_SYSTEM_ROOT", zone_root()};
    auto services = system_services();
    EXPECT_EQ(services.time->get_time_sync_status().zone, std::nullopt);
    auto clock = services.time->now_clock(true);
    EXPECT_TRUE(clock) << clock.error().text;
    auto date = services.time->now_date();
    EXPECT_TRUE(date) << date.error().text;
}

TEST_F(TimeMock, WithoutTimedatedTheAnswerIsUnavailable)
{
    bus->stop(timedated);
    EXPECT_EQ(services.time->get_ntp().error().text, "The time service is unavailable on this device");
    EXPECT_FALSE(services.time->get_time_sync_status().zone);
}

TEST(PowerMock, ProfilesGoThroughPowerProfilesDaemon)
{
    auto bus = MockBus::start();
    ASSERT_TRUE(bus);
    auto services = system_services();
    EXPECT_EQ(services.power->get_power_profile().error().text, "Power profile control is unavailable on this device");

    ASSERT_TRUE(bus->start_template("power_profiles_daemon", profiles));
    auto offered = services.power->available_power_profiles();
    ASSERT_TRUE(offered) << offered.error().text;
    EXPECT_EQ(offered->size(), 3u);
    EXPECT_EQ(services.power->get_power_profile(), os_actions::power::PowerProfile::Balanced);
    ASSERT_TRUE(services.power->set_power_profile(os_actions::power::PowerProfile::PowerSaver));
    EXPECT_EQ(bus->property(profiles, profiles_path, profiles, "ActiveProfile").get<std::string>(), "power-saver");
    EXPECT_EQ(services.power->get_power_profile(), os_actions::power::PowerProfile::PowerSaver);
}

TEST(PowerMock, TheSystemBatteryComesFromUPower)
{
    auto bus = MockBus::start();
    ASSERT_TRUE(bus);
    auto services = system_services();
    EXPECT_FALSE(services.battery->info().present);

    ASSERT_TRUE(bus->start_template("upower", upower));
    bus->call(upower, "/org/freedesktop/UPower", "org.freedesktop.DBus.Mock", "AddDischargingBattery",
              std::string("BAT0"), std::string("Vesk cell"), 42.0, std::int64_t{2 * 3600 + 600});
    auto info = services.battery->info();
    EXPECT_TRUE(info.present);
    EXPECT_EQ(info.charge_percent, 42);
    EXPECT_EQ(info.state, "discharging");
    EXPECT_EQ(info.minutes_to_empty, 130u);
    EXPECT_EQ(info.summary(), "On battery · 2 h 10 min left");

    auto devices = services.battery->power_devices().value();
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_EQ(devices.front().name, "Vesk cell");
    EXPECT_EQ(devices.front().state, "Discharging");
}

// A service that holds its name and answers nothing is named once in the
// sentence, however its name reads.
TEST(FrozenServices, TheTimeOutSentenceNamesTheServiceOnce)
{
    auto bus = MockBus::start();
    ASSERT_TRUE(bus);
    ASSERT_TRUE(bus->start_template("timedated", timedated, R"({"Timezone": "UTC", "NTP": true})"));
    ASSERT_TRUE(bus->start_template("upower", upower));
    auto services = system_services({.call_timeout = std::chrono::milliseconds(300)});
    bus->pause(timedated);
    bus->pause(upower);
    EXPECT_EQ(services.time->get_ntp().error().text, "The time service did not answer in time");
    EXPECT_EQ(services.battery->info().unreadable, "The battery service did not answer in time");
    // Whether the battery has a charge control is not known either: a
    // stuck UPower is not taken for a battery without one.
    const auto capability = services.battery->charge_capability();
    ASSERT_FALSE(capability);
    EXPECT_EQ(capability.error().kind, vesk::ErrorKind::TimedOut);
    EXPECT_EQ(capability.error().text, "The battery service did not answer in time");
    bus->resume(timedated);
    bus->resume(upower);
}

// Two stuck services asked at once from two threads (two pages' workers, or
// a page's and the catalogue's): each caller hears that its service did not
// answer after its own one time-out, never after the other's as well.
TEST(FrozenServices, EachCallerWaitsOnlyForItsOwnService)
{
    auto bus = MockBus::start();
    ASSERT_TRUE(bus);
    ASSERT_TRUE(bus->start_template("timedated", timedated, R"({"Timezone": "UTC", "NTP": true})"));
    ASSERT_TRUE(bus->start_template("power_profiles_daemon", profiles));
    // Long beside what a call costs with every core busy, so one time-out
    // and two stay apart.
    constexpr auto limit = std::chrono::seconds(2);
    auto services = system_services({.call_timeout = limit});
    bus->pause(timedated);
    bus->pause(profiles);

    using Clock = std::chrono::steady_clock;
    struct Heard {
        std::string text;
        Clock::duration after{};
    };
    Heard time;
    Heard profile;
    std::latch ready(2);
    auto ask = [&](Heard& heard, auto call) {
        return std::jthread([&heard, &ready, call] {
            ready.arrive_and_wait();
            const auto asked = Clock::now();
            auto answer = call();
            heard.after = Clock::now() - asked;
            heard.text = answer ? "answered" : answer.error().text;
        });
    };
    {
        auto time_caller = ask(time, [&] { return services.time->get_ntp(); });
        auto profile_caller = ask(profile, [&] { return services.power->get_power_profile(); });
    }
    bus->resume(timedated);
    bus->resume(profiles);
    EXPECT_EQ(time.text, "The time service did not answer in time");
    EXPECT_EQ(profile.text, "The power profile service did not answer in time");
    EXPECT_LT(time.after, 2 * limit) << "the time service's caller waited for the profile service too";
    EXPECT_LT(profile.after, 2 * limit) << "the profile service's caller waited for the time service too";
}

// Several threads asking at once (the panes' workers and the executor's)
// each get a connection: none is told the bus is unreachable because
// another took the connection they both waited for.
TEST(ConcurrentCallers, EachGetsTheServicesAnswer)
{
    auto bus = MockBus::start();
    ASSERT_TRUE(bus);
    ASSERT_TRUE(bus->start_template("timedated", timedated, R"({"Timezone": "UTC", "NTP": true})"));
    auto services = system_services();
    constexpr int callers = 8;
    std::latch ready(callers);
    std::vector<std::string> answers(callers);
    {
        std::vector<std::jthread> threads;
        for (int i = 0; i < callers; ++i)
            threads.emplace_back([&, i] {
                ready.arrive_and_wait();
                auto ntp = services.time->get_ntp();
                answers[static_cast<std::size_t>(i)] = ntp ? (*ntp ? "on" : "off") : ntp.error().text;
            });
    }
    EXPECT_EQ(answers, std::vector<std::string>(callers, "on"));
}

} // namespace
} // namespace system_backend
