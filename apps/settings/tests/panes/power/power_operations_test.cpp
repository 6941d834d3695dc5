// Power operations on the whole road: started through the action host,
// checked by the application, taken by the Power pane, carried out on the
// simulated machine or saved in settings.json, and polled to their outcome.

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "power_fixture.hpp"

namespace {

using power_fixture::PowerApp;
using settings::prefs::PowerAction;
using settings::prefs::PowerPrefs;

// One request and all that must be true once it has run. The two messages are the alternatives for
// a changed value and for one already in force, both without the completed prefix, which the test
// adds.
struct Accepted {
    std::string payload;
    // The form key the pane shows the value under, and the value shown.
    std::string key;
    std::string shown;
    // The stored record holds the requested value.
    std::function<bool(const PowerPrefs&)> landed;
    std::string saved;
    std::string already;
};

struct Minutes {
    const char* label;
    std::uint32_t minutes;
};

// Never is stored as 0, so a zero in the record means no timeout and not an immediate one. Blank
// and lock share these labels; suspend has its own list.
constexpr Minutes blank_and_lock[] = {{"1 minute", 1},   {"5 minutes", 5},   {"10 minutes", 10},
                                      {"15 minutes", 15}, {"30 minutes", 30}, {"Never", 0}};
// Differs from the list above at both ends: there is no 1 minute, and 45 minutes and 1 hour are
// added. A label good for one setting can therefore be refused for another.
constexpr Minutes suspend[] = {{"5 minutes", 5},   {"10 minutes", 10}, {"15 minutes", 15}, {"30 minutes", 30},
                               {"45 minutes", 45}, {"1 hour", 60},     {"Never", 0}};

struct ActionLabel {
    const char* label;
    PowerAction action;
};
constexpr ActionLabel power_actions[] = {
    {"Lock screen", PowerAction::Lock}, {"Do nothing", PowerAction::Ignore}, {"Suspend", PowerAction::Suspend}};

// Builds 49 requests from the tables: 6 labels for each of blank and lock, 7 for each of four
// suspend timeouts, and 3 actions for each of three settings. A label added to a table is covered
// without further changes.
std::vector<Accepted> every_preference_request()
{
    std::vector<Accepted> cases;
    for (auto [label, minutes] : blank_and_lock) {
        const std::string text(label);
        // The raw strings are joined around the label, so 5 minutes gives
        // {"SetBlankTimeout":{"label":"5 minutes"}}. The check keeps its own copy of the minutes
        // because it is called long after this pass of the loop has ended.
        cases.push_back({R"({"SetBlankTimeout":{"label":")" + text + R"("}})", "power.blank", text,
                         [m = minutes](const PowerPrefs& p) { return p.blank_minutes == m; },
                         "Screen blank timeout saved.", "The screen blank timeout is already " + text + "."});
        cases.push_back({R"({"SetLockTimeout":{"label":")" + text + R"("}})", "power.lock", text,
                         [m = minutes](const PowerPrefs& p) { return p.lock_minutes == m; },
                         "Automatic lock timeout saved.", "The automatic lock timeout is already " + text + "."});
    }
    struct Target {
        const char* profile;
        const char* key;
        // A pointer to the member lets one check serve all four timeouts: it is applied to
        // whichever record is passed in later.
        std::uint32_t PowerPrefs::*field;
        const char* saved;
        const char* subject;
    };
    // The saved text uses the profile name from the payload, such as saver, while the already text
    // uses the display name, Power Saver. The two columns cannot be derived from each other.
    const Target targets[] = {
        {"default", "power.suspend", &PowerPrefs::suspend_minutes, "Suspend timeout saved.", "The suspend timeout"},
        {"saver", "power.profile_idle.saver", &PowerPrefs::saver_suspend_minutes, "saver suspend timeout saved.",
         "The Power Saver suspend timeout"},
        {"balanced", "power.profile_idle.balanced", &PowerPrefs::balanced_suspend_minutes,
         "balanced suspend timeout saved.", "The Balanced suspend timeout"},
        {"performance", "power.profile_idle.performance", &PowerPrefs::performance_suspend_minutes,
         "performance suspend timeout saved.", "The Performance suspend timeout"},
    };
    for (const auto& target : targets)
        for (auto [label, minutes] : suspend) {
            const std::string text(label);
            // Profile and label are both spliced in: saver with 1 hour gives
            // {"SetSuspendTimeout":{"profile":"saver","label":"1 hour"}}, and the record must then
            // hold 60 in the saver field.
            cases.push_back({R"({"SetSuspendTimeout":{"profile":")" + std::string(target.profile) +
                                 R"(","label":")" + text + R"("}})",
                             target.key, text,
                             [m = minutes, field = target.field](const PowerPrefs& p) { return p.*field == m; },
                             target.saved, std::string(target.subject) + " is already " + text + "."});
        }
    struct ActionTarget {
        const char* variant;
        const char* key;
        PowerAction PowerPrefs::*field;
        const char* saved;
        const char* subject;
    };
    const ActionTarget action_targets[] = {
        {"SetLidAction", "power.lid", &PowerPrefs::lid_close_action, "Lid-close action saved.",
         "The lid-close action"},
        {"SetPowerKeyAction", "power.power_key", &PowerPrefs::power_key_action, "Power-key action saved.",
         "The power-key action"},
        {"SetCriticalAction", "power.critical", &PowerPrefs::critical_action, "Critical-battery action saved.",
         "The critical-battery action"},
    };
    for (const auto& target : action_targets)
        for (auto [label, action] : power_actions) {
            const std::string text(label);
            // Here the variant name changes and the argument keeps the name action, so the lid
            // with Do nothing gives {"SetLidAction":{"action":"Do nothing"}} and must be stored as
            // Ignore.
            cases.push_back({R"({")" + std::string(target.variant) + R"(":{"action":")" + text + R"("}})", target.key,
                             text, [a = action, field = target.field](const PowerPrefs& p) { return p.*field == a; },
                             target.saved, std::string(target.subject) + " is already " + text + "."});
        }
    return cases;
}

// All requests run in turn against one application, so each starts from what the earlier ones left
// behind.
TEST_F(PowerApp, EveryPreferenceLabelIsAcceptedAndLandsInSettingsJson)
{
    for (const auto& request : every_preference_request()) {
        // Has to be asked before the request runs, since afterwards the value is in the record
        // either way. The answer decides which of the two messages is expected.
        const bool already = request.landed(stored());
        EXPECT_EQ(message_of(run(request.payload)), "completed: " + (already ? request.already : request.saved))
            << request.payload;
        EXPECT_TRUE(request.landed(stored())) << request.payload;
        EXPECT_EQ(form_text(request.key), request.shown) << request.payload;
    }
}

// The preference starts switched on, so turning it off first makes both requests real changes. In
// the other order the first would be answered as already in force.
TEST_F(PowerApp, AutomaticSuspendIsSwitchedBothWays)
{
    EXPECT_EQ(message_of(run(R"({"SetAutoSuspend":{"enabled":false}})")),
              "completed: Automatic suspend preference saved.");
    EXPECT_FALSE(stored().auto_suspend);
    // This key holds a boolean and not a label, so it is read with the boolean reader.
    EXPECT_EQ(settings::panes::fields::read_bool(pane().form(), "power.auto_suspend"), false);
    EXPECT_EQ(message_of(run(R"({"SetAutoSuspend":{"enabled":true}})")),
              "completed: Automatic suspend preference saved.");
    EXPECT_TRUE(stored().auto_suspend);
}

TEST_F(PowerApp, EveryProfileIsAppliedOnTheMachine)
{
    struct Case {
        const char* label;
        os_actions::power::PowerProfile profile;
        const char* message;
    };
    // The machine starts in Balanced, so the first three rows each change the profile. The last
    // repeats the third and must be answered as already active.
    const Case cases[] = {
        {"Power Saver", os_actions::power::PowerProfile::PowerSaver, "completed: Power Saver is now active."},
        {"Performance", os_actions::power::PowerProfile::Performance, "completed: Performance is now active."},
        {"Balanced", os_actions::power::PowerProfile::Balanced, "completed: Balanced is now active."},
        {"Balanced", os_actions::power::PowerProfile::Balanced, "completed: Balanced is already active."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(message_of(run(R"({"SetProfile":{"profile":")" + std::string(c.label) + R"("}})")), c.message);
        // Asked of the simulated machine and not of the pane, so a pane that merely showed the new
        // label would fail here.
        EXPECT_EQ(services.power->get_power_profile(), c.profile) << c.label;
        EXPECT_EQ(form_text("power.profile"), c.label);
    }
}

TEST_F(PowerApp, EverySupportedChargeCapIsConfirmedByTheHardware)
{
    struct Case {
        std::uint32_t percent;
        const char* message;
    };
    // The cap starts at 80, which makes 60, 100 and 80 real changes in that order. The second 80
    // finds the cap already there and gets the other message.
    const Case cases[] = {
        {60, "completed: hardware confirmed a 60% charge cap"},
        {100, "completed: hardware confirmed a 100% charge cap"},
        {80, "completed: hardware confirmed a 80% charge cap"},
        {80, "completed: The charge cap is already 80%."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(message_of(run(R"({"SetChargeLimit":{"percent":)" + std::to_string(c.percent) + "}}")), c.message);
        EXPECT_EQ(services.battery->charge_capability().value()->current, c.percent);
        EXPECT_EQ(form_text("power.charge_limit"), std::to_string(c.percent) + "%");
    }
    EXPECT_TRUE(shows("The charge cap is already 80%."));
    // The cap lives in the hardware, not in the preference document.
    EXPECT_FALSE(std::filesystem::exists(settings_file()));
}

TEST_F(PowerApp, ARequestForTheValueInForceEndsAtOnceAndWritesNothing)
{
    // These are the values a fresh fixture starts with, both in the preferences and on the
    // machine. If a default changes, its line here must change too, or the request becomes a real
    // save.
    const char* in_force[] = {
        R"({"SetBlankTimeout":{"label":"10 minutes"}})",
        R"({"SetLockTimeout":{"label":"5 minutes"}})",
        R"({"SetSuspendTimeout":{"profile":"performance","label":"30 minutes"}})",
        R"({"SetAutoSuspend":{"enabled":true}})",
        R"({"SetCriticalAction":{"action":"Suspend"}})",
        R"({"SetProfile":{"profile":"Balanced"}})",
        R"({"SetChargeLimit":{"percent":80}})",
    };
    for (const char* payload : in_force) {
        // The pane answers from what its worker last read: waited for as an
        // event, however busy the machine is.
        auto outcome = run(payload);
        ASSERT_TRUE(std::holds_alternative<vesk_ui::PollOutcome::Completed>(outcome.value)) << payload;
        // The wording differs from setting to setting, but each such answer contains this word.
        // The spaces around it keep it from matching as part of another one.
        EXPECT_NE(message_of(outcome).find(" already "), std::string::npos) << payload;
    }
    // Five of the requests are for stored preferences, and still no file exists: an unchanged
    // value must not even create the document.
    EXPECT_FALSE(std::filesystem::exists(settings_file()));
    EXPECT_FALSE(app->operation_executor().operation_running());
}

// A file that cannot be opened gives an empty text and no error, so a comparison means something
// only if the file is known to exist.
std::string file_text(const std::filesystem::path& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST_F(PowerApp, EveryOtherValueIsRefusedAndChangesNothing)
{
    // A stored document to compare against.
    ASSERT_EQ(message_of(run(R"({"SetBlankTimeout":{"label":"5 minutes"}})")), "completed: Screen blank timeout saved.");
    // Taken after the first request has completed, so the file already holds the 5 minutes just
    // saved. Any later write that alters it shows up in the comparison at the end.
    const std::string before = file_text(settings_file());

    struct Case {
        const char* payload;
        const char* refusal;
    };
    // Names are matched exactly, case included, and each setting has its own list: 1 hour is good
    // for suspend but not for blank. SetProfile wants Balanced and refuses balanced, while
    // SetSuspendTimeout wants balanced and refuses Balanced.
    const Case cases[] = {
        {R"({"SetBlankTimeout":{"label":"2 minutes"}})", "unsupported screen blank timeout"},
        {R"({"SetBlankTimeout":{"label":"1 hour"}})", "unsupported screen blank timeout"},
        {R"({"SetLockTimeout":{"label":"45 minutes"}})", "unsupported automatic lock timeout"},
        {R"({"SetLockTimeout":{"label":"5 Minutes"}})", "unsupported automatic lock timeout"},
        {R"({"SetSuspendTimeout":{"profile":"default","label":"1 minute"}})", "unsupported suspend timeout"},
        {R"({"SetSuspendTimeout":{"profile":"turbo","label":"5 minutes"}})", "unsupported power profile timeout"},
        {R"({"SetSuspendTimeout":{"profile":"Balanced","label":"5 minutes"}})", "unsupported power profile timeout"},
        {R"({"SetProfile":{"profile":"balanced"}})", "unsupported power profile"},
        {R"({"SetProfile":{"profile":"Turbo"}})", "unsupported power profile"},
        {R"({"SetLidAction":{"action":"Hibernate"}})", "unsupported power action"},
        {R"({"SetPowerKeyAction":{"action":"suspend"}})", "unsupported power action"},
        {R"({"SetCriticalAction":{"action":""}})", "unsupported power action"},
        {R"({"SetChargeLimit":{"percent":70}})", "battery charge-cap control is unavailable on this device"},
        {R"({"SetChargeLimit":{"percent":0}})", "battery charge-cap control is unavailable on this device"},
    };
    for (const auto& c : cases) {
        // The charge cap is checked against the battery off the interface
        // thread: its refusal comes with the poll.
        auto started = harness.start_operation(1, settings::actions::power_operation_id, c.payload);
        EXPECT_EQ(settings::testing::refusal_of(harness, started), c.refusal) << c.payload;
        // Lets the application finish with this request before the next one starts, so no case
        // runs into what is left of the one before.
        harness.run_until_settled(20);
    }
    // These do not have the shape of an operation at all: a missing label, text in place of a
    // number, a number in place of a boolean, an unknown variant, and a list.
    const char* malformed[] = {
        R"({"SetBlankTimeout":{}})",
        R"({"SetChargeLimit":{"percent":"80%"}})",
        R"({"SetAutoSuspend":{"enabled":1}})",
        R"({"Hibernate":{}})",
        R"([])",
    };
    for (const char* payload : malformed) {
        auto started = harness.start_operation(1, settings::actions::power_operation_id, payload);
        // Failed already at the start, with nothing to poll for, unlike the charge cap above,
        // whose refusal arrives later.
        EXPECT_TRUE(std::holds_alternative<vesk_ui::StartOutcome::Failed>(started.outcome.value)) << payload;
        harness.run_until_settled(20);
    }

    EXPECT_EQ(file_text(settings_file()), before);
    EXPECT_EQ(services.power->get_power_profile(), os_actions::power::PowerProfile::Balanced);
    EXPECT_EQ(services.battery->charge_capability().value()->current, 80u);
    // The 5 minutes come from the accepted request at the top; the lid action is still its
    // default. The refused values must not linger in the form either.
    EXPECT_EQ(form_text("power.blank"), "5 minutes");
    EXPECT_EQ(form_text("power.lid"), "Suspend");
    EXPECT_FALSE(app->operation_executor().operation_running());
}

TEST_F(PowerApp, AFailedSaveReturnsToTheStoredValueAndALaterRequestTriesAgain)
{
    // The settings folder cannot be made: a plain file stands where it goes.
    const auto folder = settings_file().parent_path();
    // The folder is removed first in case it already exists, and its parent is then created,
    // because opening a file for writing does not make missing directories.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder.parent_path());
    { std::ofstream(folder) << "not a folder"; }

    auto failed = run(R"({"SetBlankTimeout":{"label":"5 minutes"}})");
    ASSERT_TRUE(std::holds_alternative<vesk_ui::PollOutcome::Failed>(failed.value)) << message_of(failed);
    // Just the beginning is compared: the rest is the reason for the failed write, whose wording
    // is not fixed here.
    EXPECT_TRUE(message_of(failed).starts_with("failed: Power preference was not saved: ")) << message_of(failed);
    EXPECT_EQ(form_text("power.blank"), "10 minutes");
    // The model must fall back as well as the form. If it kept the 5 that was not saved, the retry
    // below would be answered as already in force and nothing would be written.
    EXPECT_EQ(pane().model().prefs().blank_minutes, 10u);
    EXPECT_TRUE(shows_starting("Power preference was not saved: "));

    // With the plain file gone the path is free again, and the application has to make the folder
    // itself during the next save.
    std::filesystem::remove(folder);
    EXPECT_EQ(message_of(run(R"({"SetBlankTimeout":{"label":"5 minutes"}})")), "completed: Screen blank timeout saved.");
    EXPECT_EQ(stored().blank_minutes, 5u);
    EXPECT_EQ(form_text("power.blank"), "5 minutes");
    // The notice of the earlier failure must go once a save has worked, or the pane would show an
    // error for a value that is stored.
    EXPECT_FALSE(shows_starting("Power preference was not saved: "));
}

// A machine without a battery that offers two profiles, with performance left out. It stands for
// requests that are well formed but that this device cannot carry out.
class PowerAppLimitedProfiles : public PowerApp {
protected:
    PowerAppLimitedProfiles()
        : PowerApp(R"({"power": {"battery": {"present": false},
                     "profiles": {"active": "balanced", "available": ["power-saver", "balanced"]}}})")
    {
    }
};

TEST_F(PowerAppLimitedProfiles, AProfileTheDeviceLacksFailsWithANotice)
{
    // Performance is a known label, so it gets past the check that refuses Turbo and fails later,
    // against the profiles this device lists. The outcome speaks of the profile in general, while
    // the pane's notice names it.
    EXPECT_EQ(message_of(run(R"({"SetProfile":{"profile":"Performance"}})")),
              "failed: Power profile is not supported by this device.");
    EXPECT_EQ(services.power->get_power_profile(), os_actions::power::PowerProfile::Balanced);
    EXPECT_EQ(form_text("power.profile"), "Balanced");
    EXPECT_TRUE(shows("Performance is not supported by this device."));
}

TEST_F(PowerAppLimitedProfiles, WithoutABatteryTheChargeCapIsRefused)
{
    // 80% is accepted on the laptop fixture, so the refusal comes from the missing battery and not
    // from the number. The text is the same as for a cap the battery does not offer.
    auto started = harness.start_operation(1, settings::actions::power_operation_id,
                                           R"({"SetChargeLimit":{"percent":80}})");
    EXPECT_EQ(settings::testing::refusal_of(harness, started), "battery charge-cap control is unavailable on this device");
}

} // namespace
