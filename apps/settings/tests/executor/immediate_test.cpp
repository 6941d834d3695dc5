// Input, keyboard-source and time-and-date operations: applied at once,
// kept in "settings.json" or the time service, and reported at the first
// poll after the change was made.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "base/read_file.hpp"
#include "actions/operation_encoding.hpp"
#include "executor/immediate.hpp"
#include "fixture.hpp"
#include "prefs/prefs.hpp"
#include "prefs/seed_document.hpp"

namespace settings::executor {
namespace {

using testing::ExecutorFixture;
using testing::failure_text;
using testing::started;
using vesk_ui::PollOutcome;

// Runs whole requests for input, keyboard sources and the clock, and compares both the reported
// outcome and what was stored. Each request goes through run(), which starts it, lets the worker
// finish and polls once; no pane takes part, so the executor itself produces the outcome. A bad
// value still starts and is refused by that poll, which is why failures are compared as poll
// outcomes. Stored values are read back from the settings file, and with_sources() writes that
// file directly, so it has to come before the request that depends on it.
class AppliedAtOnce : public ExecutorFixture {
protected:
    // Starts the operation and answers what the first poll reports once
    // the change was made (a change through the time service is made on
    // the executor's worker).
    PollOutcome run(std::string_view action_id, std::string_view payload)
    {
        auto outcome = start(action_id, payload);
        // An ASSERT cannot be used in a function that returns a value, so a refused start is
        // recorded here and the poll still runs.
        EXPECT_TRUE(started(outcome)) << failure_text(outcome);
        settle();
        return executor->poll(handle, false);
    }

    // Builds the outcome with the fixture's handle, so comparing it with run() also checks that
    // the poll answered the right caller.
    PollOutcome succeeded(std::string message) { return PollOutcome::completed(handle, std::move(message)); }
    PollOutcome failed(std::string message)
    {
        return PollOutcome::failed(handle, "device_local_operation_failed", std::move(message));
    }

    // Loads the file on each call, so a check sees what was written and not a copy held in memory.
    prefs::InputPrefs input() const { return prefs::load_at(settings_file()).input; }

    void with_sources(std::vector<std::string> sources, std::string active)
    {
        // Starts from the stored preferences so that the other settings survive the save. The list
        // and the active source are not checked against each other here.
        auto preferences = prefs::load_at(settings_file());
        preferences.input.keyboard_layouts = std::move(sources);
        preferences.input.keyboard_layout = std::move(active);
        ASSERT_TRUE(prefs::seed::save_at(settings_file(), preferences));
    }
};

TEST_F(AppliedAtOnce, KeyRepeatIsStoredAndReportedAtTheFirstPoll)
{
    EXPECT_EQ(run(actions::input_operation_id, R"({"SetKeyRepeat":{"value":0.25}})"), succeeded("Key repeat updated."));
    EXPECT_EQ(input().key_repeat, 0.25);
    // The neighbouring setting stays unset: storing one value must not fill in defaults for the
    // rest.
    EXPECT_FALSE(input().key_repeat_delay_ms);
    EXPECT_EQ(host.last_selected(), settings::sections::mouse_keyboard);
    EXPECT_EQ(host.rebuilds, 1);
    EXPECT_FALSE(executor->operation_running());
    EXPECT_EQ(cells.status.get(), OperationStatus::idle());
    // The document holds the input section as written.
    auto text = vesk::read_file(settings_file());
    // Parsed without the preferences loader, so a mistake shared by its reading and writing would
    // still show.
    ASSERT_TRUE(text);
    EXPECT_EQ(nlohmann::ordered_json::parse(*text)["input"]["key_repeat"], 0.25);
}

TEST_F(AppliedAtOnce, OutOfRangeValuesFailAndWriteNothing)
{
    EXPECT_EQ(run(actions::input_operation_id, R"({"SetKeyRepeat":{"value":1.5}})"),
              failed("input value must be between 0.0 and 1.0"));
    // Has to come before the next request, whose success creates the file in the fresh folder.
    EXPECT_FALSE(std::filesystem::exists(settings_file()));
    // The upper bound itself belongs to the range.
    EXPECT_EQ(run(actions::input_operation_id, R"({"SetMousePointerSpeed":{"value":1.0}})"),
              succeeded("Mouse speed updated."));
}

TEST_F(AppliedAtOnce, ChoiceLabelsAreStoredAsTheirValues)
{
    // Requests carry the label shown to the user and the file keeps its value: "Right Alt" becomes
    // "ralt", and "Disabled" clears the setting instead of storing a word.
    EXPECT_EQ(run(actions::input_operation_id, R"({"SetComposeKey":{"key":"Right Alt"}})"),
              succeeded("Compose key updated."));
    EXPECT_EQ(input().compose_key, "ralt");
    EXPECT_EQ(run(actions::input_operation_id, R"({"SetComposeKey":{"key":"Disabled"}})"),
              succeeded("Compose key updated."));
    EXPECT_FALSE(input().compose_key);
    EXPECT_EQ(run(actions::input_operation_id, R"({"SetComposeKey":{"key":"Hyper"}})"), failed("unsupported compose key"));
    EXPECT_EQ(run(actions::input_operation_id, R"({"SetAccelerationProfile":{"profile":"Flat"}})"),
              succeeded("Pointer acceleration updated."));
    EXPECT_EQ(input().accel_profile, "flat");
    // The stored value is not accepted in place of the label, although it differs just in the case
    // of its first letter.
    EXPECT_EQ(run(actions::input_operation_id, R"({"SetAccelerationProfile":{"profile":"flat"}})"),
              failed("unsupported acceleration profile"));
}

TEST_F(AppliedAtOnce, ARequestForTheValueInForceSucceeds)
{
    EXPECT_EQ(run(actions::input_operation_id, R"({"SetTapToClick":{"enabled":false}})"), succeeded("Tap to click updated."));
    // The same request twice: the first stores the value, the second finds it in force and
    // succeeds with a different text.
    EXPECT_EQ(run(actions::input_operation_id, R"({"SetTapToClick":{"enabled":false}})"),
              succeeded("Tap to click is already off."));
    EXPECT_EQ(run(actions::time_date_operation_id, R"({"SetHourCycle":{"h24":true}})"),
              succeeded("The clock is already 24-hour."));
}

TEST_F(AppliedAtOnce, ActiveSourceMustBeInstalledAndEnabled)
{
    with_sources({"us", "de"}, "us");
    // The label "German" is matched to the source "de". The two refusals below differ: French is a
    // known source missing from the list, Klingon is not known at all.
    EXPECT_EQ(run(actions::input_operation_id, R"({"SetActiveSource":{"label":"German"}})"),
              succeeded("Active keyboard source updated."));
    EXPECT_EQ(input().keyboard_layout, "de");
    EXPECT_EQ(run(actions::input_operation_id, R"({"SetActiveSource":{"label":"French"}})"),
              failed("keyboard input source is not active on this device"));
    EXPECT_EQ(run(actions::input_operation_id, R"({"SetActiveSource":{"label":"Klingon"}})"),
              failed("keyboard input source is no longer installed"));
}

// One request against a given list. The rows that are refused repeat their starting list and
// active source as the expected result, so they also check that nothing was changed.
struct SourceCase {
    std::vector<std::string> sources;
    std::string active;
    std::string payload;
    std::string text;  // success or failure text
    bool succeeds;
    std::vector<std::string> sources_after;
    std::string active_after;
};

// The fixture already derives from the gtest base class, so the parameter is added through the
// interface class alone.
class KeyboardSources : public AppliedAtOnce, public ::testing::WithParamInterface<SourceCase> {};

TEST_P(KeyboardSources, ChangeTheListOrRefuse)
{
    const auto& c = GetParam();
    with_sources(c.sources, c.active);
    auto outcome = run(actions::keyboard_source_operation_id, c.payload);
    EXPECT_EQ(outcome, c.succeeds ? succeeded(c.text) : failed(c.text));
    EXPECT_EQ(input().keyboard_layouts, c.sources_after);
    EXPECT_EQ(input().keyboard_layout, c.active_after);
}

// Four sources is the limit, but German in a full list that holds it succeeds, so duplicates are
// looked for before the limit. The active source is kept by name: moving "de" up gives {"de",
// "us"} with "us" still active. Removing the active "fr" at index 2 leaves {"us", "de"} and makes
// "de" active, and the last source cannot be removed. The huge index is the largest 64-bit value;
// adding one to it wraps to 0, which a check of index + 1 against the size would accept.
INSTANTIATE_TEST_SUITE_P(
    Table, KeyboardSources,
    ::testing::Values(
        SourceCase{{"us"}, "us", R"({"Add":{"label":"German"}})", "Keyboard input source added.", true, {"us", "de"}, "us"},
        SourceCase{{"us", "de", "fr", "es"}, "us", R"({"Add":{"label":"Italian"}})",
                   "the maximum number of keyboard input sources is already active", false, {"us", "de", "fr", "es"}, "us"},
        SourceCase{{"us", "de", "fr", "es"}, "us", R"({"Add":{"label":"German"}})",
                   "German is already an input source.", true, {"us", "de", "fr", "es"}, "us"},
        SourceCase{{"us"}, "us", R"({"Add":{"label":"Klingon"}})", "keyboard input source is no longer installed", false,
                   {"us"}, "us"},
        SourceCase{{"us", "de"}, "us", R"({"MoveUp":{"index":0}})", "keyboard input source can no longer move up", false,
                   {"us", "de"}, "us"},
        SourceCase{{"us", "de"}, "us", R"({"MoveUp":{"index":1}})", "keyboard input source moved up", true, {"de", "us"},
                   "us"},
        SourceCase{{"us", "de"}, "us", R"({"MoveDown":{"index":1}})", "keyboard input source can no longer move down",
                   false, {"us", "de"}, "us"},
        SourceCase{{"us", "de"}, "us", R"({"MoveDown":{"index":18446744073709551615}})",
                   "keyboard input source can no longer move down", false, {"us", "de"}, "us"},
        SourceCase{{"us", "de", "fr"}, "fr", R"({"Remove":{"index":2}})", "Keyboard input source removed.", true,
                   {"us", "de"}, "de"},
        SourceCase{{"us", "de", "fr"}, "us", R"({"Remove":{"index":1}})", "Keyboard input source removed.", true,
                   {"us", "fr"}, "us"},
        SourceCase{{"us"}, "us", R"({"Remove":{"index":0}})", "keyboard input source can no longer be removed", false,
                   {"us"}, "us"}),
    [](const ::testing::TestParamInfo<SourceCase>& info) { return testing::case_name(info.index, info.param.payload); });

TEST_F(AppliedAtOnce, AutomaticTimeGoesToTheTimeService)
{
    EXPECT_EQ(run(actions::time_date_operation_id, R"({"SetAutomaticTime":{"enabled":false}})"),
              succeeded("Automatic time updated."));
    // Asks the service itself, because this setting is not kept in the settings file.
    EXPECT_EQ(services->time->get_ntp(), vesk::Result<bool>(false));
    EXPECT_EQ(host.last_selected(), settings::sections::time_date);
    // A short reason is put behind the name of the change that failed, so the user can tell what
    // it refers to.
    machine->fail_call("time.set_ntp", "the time service is busy");
    EXPECT_EQ(run(actions::time_date_operation_id, R"({"SetAutomaticTime":{"enabled":true}})"),
              failed("automatic time could not be changed: the time service is busy"));
    // A refusal the service already says in a whole sentence stands alone.
    machine->fail_call("time.set_ntp", "Changing automatic time needs an administrator's password.");
    EXPECT_EQ(run(actions::time_date_operation_id, R"({"SetAutomaticTime":{"enabled":true}})"),
              failed("Changing automatic time needs an administrator's password."));
}

TEST_F(AppliedAtOnce, TimeZoneMustBeOneOfTheDevicesZones)
{
    EXPECT_EQ(run(actions::time_date_operation_id, R"({"SetTimezone":{"timezone":"Mars/Olympus_Mons"}})"),
              failed("time zone is not available on this device"));
    // A list that cannot be read says nothing about the zone.
    machine->fail_call("time.list_timezones", "zone table unreadable");
    EXPECT_EQ(run(actions::time_date_operation_id, R"({"SetTimezone":{"timezone":"Europe/Paris"}})"),
              failed("time zone could not be changed: zone table unreadable"));
}

TEST_F(AppliedAtOnce, HourCycleIsStoredInTheLocaleSection)
{
    EXPECT_EQ(run(actions::time_date_operation_id, R"({"SetHourCycle":{"h24":false}})"), succeeded("Clock format updated."));
    // The clock format is loaded from its own section, apart from the input preferences.
    EXPECT_EQ(prefs::load_locale_at(settings_file()).time_format, prefs::HourCycle::H12);
}

TEST_F(AppliedAtOnce, WithoutAConfigurationFolderNothingIsClaimed)
{
    // A default environment names no settings file. The fixture's executor has one, so the
    // function is called directly; it must return an error and not report a change that was never
    // saved.
    ImmediateEnvironment env;
    auto result = apply_input_operation(actions::InputOperation(actions::InputOperation::SetTapDrag{false}), env);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "could not persist input preferences: no configuration folder is known");
}

} // namespace
} // namespace settings::executor
