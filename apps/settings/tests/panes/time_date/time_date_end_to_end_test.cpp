// The Time & Date pane inside the real application, over a simulated machine
// that keeps its system root in step: operations through the action host,
// the pane's toggles, dropdown and map, what the pane reads from the time
// service and the system files, and its accessible names.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "actions/operation_encoding.hpp"
#include "base/read_file.hpp"
#include "base/testing/scoped_env.hpp"
#include "base/testing/temp_dir.hpp"
#include "os_actions/services.hpp"
#include "panes/shared/current_date_time.hpp"
#include "panes/time_date/time_date_pane.hpp"
#include "panes/time_date/time_zone_map.hpp"
#include "prefs/prefs.hpp"
#include "sim/machine.hpp"
#include "sim/testing.hpp"
#include "test_support.hpp"
#include "vesk_ui/testing/harness.hpp"
#include "vesk_ui/widgets/searchable_dropdown.hpp"
#include "vesk_ui/widgets/text.hpp"
#include "sim_backend/services.hpp"

namespace settings {
namespace {

using panes::TimeDatePane;
using panes::time_date::TimeZoneMap;
using vesk_ui::PollOutcome;

constexpr std::uint8_t effect = 1;

struct TimeMachine {
    TimeMachine() { EXPECT_TRUE(machine->publish_system_root(root.path())); }
    testing::IsolatedHome home;
    vesk::testing::TempDir root;
    vesk::testing::ScopedEnv system_root{"VESK_SYSTEM_ROOT", root.path().string()};
    std::shared_ptr<sim::Machine> machine = sim::testing::machine_from(sim::Machine::seed_text());
    // A second view of the machine, to see what the application did.
    os_actions::Services services = sim_backend::services_over(machine);
};

class TimeDateApp : public ::testing::Test {
protected:
    TimeDateApp()
        : harness(
              [this]() -> vesk_ui::WidgetBox {
                  auto made = SettingsApp::create_over(setup.machine);
                  app = made.get();
                  return made;
              },
              testing::AppHarness::default_options())
    {
        settle();
        clock_before_open = *setup.services.time->now_clock(true);
        EXPECT_TRUE(harness.start_action("settings.section:time_date", "open").has_value());
        settle();
    }

    // Frames until the pane shows what the time service answered; the
    // application builds the pane afresh after every change.
    void settle()
    {
        harness.run_until_settled(20);
        // A change through the time service is made on the executor's
        // worker; the pane is built afresh once it is done.
        ASSERT_TRUE(testing::settle_executor(harness, *app));
        for (int round = 0; round < 100; ++round) {
            auto found = harness.find_by_type("TimeDatePane");
            if (found.empty())
                return;
            // A page built again shows its last reading while it reads anew.
            auto* shown = dynamic_cast<TimeDatePane*>(found.front());
            if (!shown->refreshing())
                return;
            ASSERT_TRUE(shown->wait_for_state(std::chrono::seconds(20)));
            harness.run_until_settled(20);
        }
    }

    TimeDatePane& pane()
    {
        auto found = harness.find_by_type("TimeDatePane");
        EXPECT_EQ(found.size(), 1u);
        return *dynamic_cast<TimeDatePane*>(found.front());
    }
    TimeZoneMap& map() { return *dynamic_cast<TimeZoneMap*>(harness.find_by_id("time.timezone-map")); }
    std::string machine_zone() { return setup.services.time->get_time_sync_status().zone.value_or(""); }
    bool shows(std::string_view text)
    {
        for (auto* widget : harness.find_by_type("Text"))
            if (dynamic_cast<vesk_ui::Text*>(widget)->text == text)
                return true;
        return false;
    }
    // The pane reads the clock when it is built and the test reads it after,
    // so the minute may turn in between: a reading taken before the build
    // is as right as one taken now.
    bool shows_clock(const std::string& read_before_build, bool h24)
    {
        return shows(read_before_build) || shows(*setup.services.time->now_clock(h24));
    }
    std::string run(std::string_view payload)
    {
        auto started = harness.start_operation(effect, actions::time_date_operation_id, payload);
        if (const auto* failed = std::get_if<vesk_ui::StartOutcome::Failed>(&started.outcome.value))
            return "refused: " + failed->text;
        // A change through the time service is made off the interface
        // thread and answered once it is done.
        auto outcome = testing::poll_until_answered(harness, started.handle);
        settle();
        if (const auto* done = std::get_if<PollOutcome::Completed>(&outcome.value))
            return "completed: " + done->message;
        if (const auto* failed = std::get_if<PollOutcome::Failed>(&outcome.value))
            return "failed: " + failed->message;
        return "not finished";
    }
    std::filesystem::path settings_file() const { return setup.home.path() / "config" / "vesk" / "settings.json"; }

    TimeMachine setup;
    SettingsApp* app = nullptr;
    std::string clock_before_open;
    vesk_ui::testing::Harness harness;
};

TEST_F(TimeDateApp, ShowsTheMachineAsItIs)
{
    const auto& state = pane().state();
    EXPECT_EQ(state.current_zone, "Europe/London");
    EXPECT_TRUE(state.automatic_time);
    EXPECT_TRUE(state.clock_24h);
    EXPECT_FALSE(state.zone_locations.empty());
    EXPECT_TRUE(std::is_sorted(state.zones.begin(), state.zones.end()));
    EXPECT_TRUE(shows("Synchronized"));
    EXPECT_TRUE(shows("time.cloudflare.com"));
    EXPECT_TRUE(shows_clock(clock_before_open, true));
    EXPECT_TRUE(shows("24-hour"));
    EXPECT_EQ(map().selection(), "Europe/London");
    auto* dropdown = dynamic_cast<vesk_ui::SearchableDropdown*>(harness.find_by_id("time.timezone"));
    ASSERT_NE(dropdown, nullptr);
    ASSERT_TRUE(dropdown->selected());
    EXPECT_EQ(dropdown->options()[*dropdown->selected()], "Europe/London");
    // Every accepted zone is offered, whatever the current one.
    EXPECT_EQ(dropdown->options(), state.zones);
}

TEST_F(TimeDateApp, AZoneOfAnotherContinentIsChosenByTypingInTheDropdown)
{
    auto* dropdown = dynamic_cast<vesk_ui::SearchableDropdown*>(harness.find_by_id("time.timezone"));
    ASSERT_NE(dropdown, nullptr);
    harness.runtime().focus(dropdown);
    harness.type_text("new york");
    ASSERT_TRUE(dropdown->highlighted());
    EXPECT_EQ(dropdown->options()[*dropdown->highlighted()], "America/New_York");
    harness.press_key(vesk_ui::Key::Enter);
    settle();
    EXPECT_EQ(machine_zone(), "America/New_York");
    EXPECT_EQ(pane().state().current_zone, "America/New_York");
    // The rebuilt pane keeps the keyboard on the zone control.
    EXPECT_EQ(harness.runtime().focused(), harness.find_by_id("time.timezone"));
}

TEST_F(TimeDateApp, ClickingACityOnTheMapChangesTheMachinesZoneAndTheClock)
{
    TimeZoneMap& before = map();
    const auto& zones = before.zones();
    auto tokyo = std::find_if(zones.begin(), zones.end(), [](const auto& z) { return z.id == "Asia/Tokyo"; });
    ASSERT_NE(tokyo, zones.end());
    const std::string clock_before_click = *setup.services.time->now_clock(true);
    harness.click_at(before.zone_point(static_cast<std::size_t>(tokyo - zones.begin())));
    settle();

    EXPECT_EQ(machine_zone(), "Asia/Tokyo");
    // The pane was built afresh from the new live state.
    EXPECT_EQ(pane().state().current_zone, "Asia/Tokyo");
    EXPECT_EQ(map().selection(), "Asia/Tokyo");
    EXPECT_TRUE(shows_clock(clock_before_click, true));
    // The system files follow the machine, and the pane's file fallbacks
    // read the same root.
    EXPECT_EQ(vesk::read_file(setup.root.path() / "etc/timezone").value_or(""), "Asia/Tokyo\n");
    os_actions::time::TimeSyncStatus unreported;
    EXPECT_EQ(panes::time_date::current_zone_of(unreported, vesk::SystemPaths::from_environment()), "Asia/Tokyo");
}

TEST_F(TimeDateApp, OperationsThroughTheActionHost)
{
    struct Case {
        std::string_view payload;
        std::string_view outcome;
    };
    const Case cases[] = {
        {R"({"SetTimezone":{"timezone":"Europe/London"}})", "completed: The time zone is already Europe/London."},
        {R"({"SetTimezone":{"timezone":"Europe/Berlin"}})", "completed: Time zone updated."},
        {R"({"SetTimezone":{"timezone":"Mars/Olympus_Mons"}})", "failed: time zone is not available on this device"},
        {R"({"SetTimezone":{"timezone":"../../etc/passwd"}})", "failed: time zone is not available on this device"},
        {R"({"SetAutomaticTime":{"enabled":false}})", "completed: Automatic time updated."},
        {R"({"SetHourCycle":{"h24":false}})", "completed: Clock format updated."},
    };
    const std::string clock_before_changes = *setup.services.time->now_clock(false);
    for (const auto& c : cases)
        EXPECT_EQ(run(c.payload), c.outcome) << c.payload;

    EXPECT_EQ(machine_zone(), "Europe/Berlin");
    EXPECT_EQ(setup.services.time->get_ntp(), false);
    EXPECT_EQ(prefs::load_locale_at(settings_file()).time_format, prefs::HourCycle::H12);
    EXPECT_FALSE(pane().state().automatic_time);
    EXPECT_TRUE(shows("12-hour"));
    EXPECT_TRUE(shows("Automatic time is disabled"));
    EXPECT_TRUE(shows_clock(clock_before_changes, false));
}

TEST_F(TimeDateApp, MalformedRequestsChangeNothing)
{
    for (std::string_view payload : {R"({"SetTimezone":{}})", R"({"SetHourCycle":{"h24":"no"}})", R"("SetTimezone")",
                                     R"({"SetClock":{"at":"12:00"}})"}) {
        auto outcome = run(payload);
        EXPECT_TRUE(outcome.starts_with("refused: ")) << payload << " -> " << outcome;
    }
    EXPECT_EQ(machine_zone(), "Europe/London");
    EXPECT_FALSE(std::filesystem::exists(settings_file()));
}

TEST_F(TimeDateApp, TogglesInvokeTheirActions)
{
    ASSERT_TRUE(harness.click_id("time.h24"));
    settle();
    EXPECT_EQ(prefs::load_locale_at(settings_file()).time_format, prefs::HourCycle::H12);
    EXPECT_FALSE(pane().state().clock_24h);

    ASSERT_TRUE(harness.click_id("time.auto"));
    settle();
    EXPECT_EQ(setup.services.time->get_ntp(), false);
    EXPECT_TRUE(shows("Automatic time is disabled"));
}

TEST_F(TimeDateApp, EveryControlHasANameAndRole)
{
    auto json = harness.accessibility_json();
    for (std::string_view label : {"Set time automatically", "24-hour clock", "Time zone", "Time-zone map"})
        EXPECT_NE(json.find(std::string("\"") + std::string(label) + "\""), std::string::npos) << label;
}

// The zone the pane starts from, when the time service reports none.
TEST(TimeDateZoneChain, FallsBackThroughTheSystemFiles)
{
    vesk::testing::TempDir root;
    const vesk::SystemPaths paths(root.path());
    std::filesystem::create_directories(root.path() / "etc");
    os_actions::time::TimeSyncStatus status;
    using panes::time_date::current_zone_of;
    EXPECT_EQ(current_zone_of(status, paths), "Europe/Amsterdam");

    std::filesystem::create_symlink("/somewhere/else", root.path() / "etc/localtime");
    EXPECT_EQ(current_zone_of(status, paths), "Europe/Amsterdam");
    std::filesystem::remove(root.path() / "etc/localtime");
    std::filesystem::create_symlink("/usr/share/zoneinfo/America/New_York", root.path() / "etc/localtime");
    EXPECT_EQ(current_zone_of(status, paths), "America/New_York");

    std::ofstream(root.path() / "etc/timezone") << " \n\t ";
    EXPECT_EQ(current_zone_of(status, paths), "America/New_York");
    std::ofstream(root.path() / "etc/timezone") << "  Europe/Berlin \n";
    EXPECT_EQ(current_zone_of(status, paths), "Europe/Berlin");

    status.zone = "Asia/Tokyo";
    EXPECT_EQ(current_zone_of(status, paths), "Asia/Tokyo");
}

TEST(TimeDateZoneList, AddsAnUnlistedCurrentZoneInSortedOrder)
{
    using panes::time_date::accepted_zones;
    EXPECT_EQ(accepted_zones({"UTC", "Europe/Berlin"}, "Europe/Berlin"),
              (std::vector<std::string>{"UTC", "Europe/Berlin"}));
    EXPECT_EQ(accepted_zones({"UTC", "Europe/Berlin"}, "Asia/Tokyo"),
              (std::vector<std::string>{"Asia/Tokyo", "Europe/Berlin", "UTC"}));
    EXPECT_EQ(accepted_zones({}, "Asia/Tokyo"), (std::vector<std::string>{"Asia/Tokyo"}));
}

// A time service whose answers a test sets, for failures the simulated one
// does not produce on its own.
class ScriptedTime final : public os_actions::time::Time {
public:
    vesk::Result<std::string> date = vesk::fail("no date");
    vesk::Result<std::string> clock = vesk::fail("no clock");
    os_actions::time::TimeSyncStatus get_time_sync_status() override { return {}; }
    vesk::Result<bool> get_ntp() override { return vesk::fail("no ntp"); }
    vesk::Status set_ntp(bool) override { return {}; }
    vesk::Result<std::vector<std::string>> list_timezones() override { return vesk::fail("no list"); }
    vesk::Status set_timezone(const std::string&) override { return {}; }
    vesk::Result<std::string> now_clock(bool h24) override
    {
        if (!h24)
            return vesk::fail("asked for the 12-hour clock");
        return clock;
    }
    vesk::Result<std::string> now_date() override { return date; }
    std::optional<std::string> own_zone;
    std::optional<std::string> unnamed_zone() const override { return own_zone; }
};

TEST(CurrentDateTimeText, JoinsWhatTheServiceTellsOnThe24HourClock)
{
    using panes::time_date::current_date_time_text;
    ScriptedTime time;
    EXPECT_EQ(current_date_time_text(time), "");
    time.clock = std::string("14:05");
    EXPECT_EQ(current_date_time_text(time), "14:05");
    time.date = std::string("Tuesday, 15 December 2026");
    EXPECT_EQ(current_date_time_text(time), "Tuesday, 15 December 2026 14:05");
    time.clock = vesk::fail("no clock");
    EXPECT_EQ(current_date_time_text(time), "Tuesday, 15 December 2026");
}

TEST(TimeDateState, UnreadableAutomaticTimeIsUnknownNotOn)
{
    vesk::testing::TempDir root;
    ScriptedTime time;
    auto state = panes::time_date::read_time_date_state(&time, prefs::Locale{}, vesk::SystemPaths(root.path()));
    // Nothing is assumed: the toggle is not shown on, and the pane says why.
    EXPECT_FALSE(state.automatic_time);
    ASSERT_TRUE(state.unavailable.has_value());
    EXPECT_EQ(state.zones, (std::vector<std::string>{"UTC"}));
    EXPECT_TRUE(state.zone_locations.empty());
    // The time and date are the machine's own clock's.
    EXPECT_NE(state.clock_text, "\u2014");
    EXPECT_NE(state.date_text, "\u2014");
    EXPECT_EQ(panes::time_date::synchronization_text(state), "Not reported by the time service");
}

// With no zone named by the time service or the system's files, a real
// system's clock runs in UTC, and the page says no zone is set instead of
// naming a city; a machine with a zone of its own (the simulated one) shows
// that one.
TEST(TimeDateState, AClockWithNoZoneNamedRunsInUtc)
{
    vesk::testing::TempDir root;
    struct Case {
        std::optional<std::string> own_zone;
        const char* shown;
        bool unset;
    };
    const Case cases[] = {{std::nullopt, "UTC", true}, {std::string("Europe/Amsterdam"), "Europe/Amsterdam", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        ScriptedTime time;
        time.own_zone = c.own_zone;
        auto state = panes::time_date::read_time_date_state(&time, prefs::Locale{}, vesk::SystemPaths(root.path()));
        EXPECT_EQ(state.current_zone, c.shown);
        EXPECT_EQ(state.zone_unset, c.unset);
    }
    // A zone the files name is the zone, on any machine.
    std::filesystem::create_directories(root.path() / "etc");
    std::ofstream(root.path() / "etc/timezone") << "Europe/Berlin\n";
    ScriptedTime time;
    auto state = panes::time_date::read_time_date_state(&time, prefs::Locale{}, vesk::SystemPaths(root.path()));
    EXPECT_EQ(state.current_zone, "Europe/Berlin");
    EXPECT_FALSE(state.zone_unset);
}

// A time service that did not answer is asked nothing more: the page says
// so after that one call's time-out, not after each of its reads in turn.
TEST(TimeDateState, AServiceThatDidNotAnswerIsAskedNothingMore)
{
    class Stuck final : public os_actions::time::Time {
    public:
        int calls = 0;
        os_actions::time::TimeSyncStatus get_time_sync_status() override
        {
            return (++calls, os_actions::time::TimeSyncStatus{});
        }
        vesk::Result<bool> get_ntp() override
        {
            return (++calls, vesk::fail(vesk::ErrorKind::TimedOut, "The time service did not answer in time"));
        }
        vesk::Status set_ntp(bool) override { return (++calls, vesk::Status{}); }
        vesk::Result<std::vector<std::string>> list_timezones() override
        {
            return (++calls, vesk::Result<std::vector<std::string>>(std::vector<std::string>{"UTC"}));
        }
        vesk::Status set_timezone(const std::string&) override { return (++calls, vesk::Status{}); }
        vesk::Result<std::string> now_clock(bool) override { return (++calls, vesk::Result<std::string>("12:00")); }
        vesk::Result<std::string> now_date() override { return (++calls, vesk::Result<std::string>("today")); }
    };
    vesk::testing::TempDir root;
    Stuck time;
    auto state = panes::time_date::read_time_date_state(&time, prefs::Locale{}, vesk::SystemPaths(root.path()));
    EXPECT_EQ(time.calls, 1);
    EXPECT_EQ(state.unavailable, "The time service did not answer in time");
    EXPECT_FALSE(state.automatic_time);
    // Read from the machine's own clock, without asking the service.
    EXPECT_NE(state.clock_text, "\u2014");
    EXPECT_NE(state.date_text, "\u2014");
}

} // namespace
} // namespace settings
