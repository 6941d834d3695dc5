/*
 * Checks the power and updates sections: their fixed actions, the optional battery charge cap, and
 * the JSON operations that user choices turn into. Power sections come either from a hand-built
 * ChargeCapability or from simulated battery and power services, which decide whether the cap
 * exists and which profiles are offered. Resolvers are fed missing and odd arguments as well as
 * valid ones, because their fallbacks are part of the behaviour. The last test ties controls and
 * button ids to these same actions and checks the argument JSON they produce.
 */
#include "section_actions/device/power_update_actions.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "os_actions/battery.hpp"
#include "sim/machine.hpp"
#include "sim/testing.hpp"
#include "test_support.hpp"
#include "sim_backend/battery.hpp"
#include "sim_backend/power.hpp"

namespace {

using namespace settings::section_actions::device;
using device_test::action;
using device_test::choice;
using device_test::resolve;
using device_test::verbs;
using os_actions::battery::ChargeCapability;
using testing::ElementsAre;
using vesk_actions::ActionArgs;

// The limit in force is the middle supported value, so a resolver that fell back to the first or
// last choice instead of the current one would be caught.
ChargeCapability capability()
{
    ChargeCapability c;
    c.supported = {60, 80, 100};
    c.current = 80;
    return c;
}

TEST(PowerSection, ElevenActionsWithoutAChargeCap)
{
    // Without a charge capability the section holds exactly these eleven actions. The cap is left
    // out entirely and not shown as an empty choice.
    const auto section = power_section_from(std::nullopt);
    EXPECT_EQ(section.id, "settings.section:power");
    EXPECT_EQ(section.title, "Power");
    // Verbs are matched by their exact spelling, and the list mixes underscores and hyphens:
    // "power_key" is a verb, while "power-key" is refused in the binding test below.
    EXPECT_THAT(verbs(section), ElementsAre("auto_suspend", "profile", "suspend-after", "blank-after", "lock-after",
                                            "saver-suspend", "balanced-suspend", "performance-suspend", "lid",
                                            "power_key", "critical"));
    EXPECT_THAT(device_test::labels(section),
                ElementsAre("Set automatic suspend", "Set power profile", "Set idle suspend delay",
                            "Set screen blank delay", "Set automatic lock delay", "Set Power Saver suspend delay",
                            "Set Balanced suspend delay", "Set Performance suspend delay", "Set lid-close action",
                            "Set power-key action", "Set critical-battery action"));
    // These checks hold for the whole list only because the charge cap is absent. That action is
    // privileged and is tagged "hardware" where these have "power".
    for (const auto& spec : section.actions) {
        SCOPED_TRACE(spec.verb);
        EXPECT_EQ(spec.kind, 1);
        EXPECT_EQ(spec.operation_id, "settings.power-operation");
        EXPECT_THAT(spec.contract->tags, ElementsAre("device-local", "power"));
        EXPECT_FALSE(spec.is_destructive || spec.is_privileged);
    }
    // No profile list was supplied here, so all three profiles are offered.
    EXPECT_THAT(action(section, "profile").params[0].choices, ElementsAre("Power Saver", "Balanced", "Performance"));
    EXPECT_THAT(action(section, "suspend-after").params[0].choices,
                ElementsAre("5 minutes", "10 minutes", "15 minutes", "30 minutes", "45 minutes", "1 hour", "Never"));
    // The lock delays are a list of their own: they begin at one minute and stop at 30 minutes,
    // whereas the suspend delays run from five minutes to an hour.
    EXPECT_THAT(action(section, "lock-after").params[0].choices,
                ElementsAre("1 minute", "5 minutes", "10 minutes", "15 minutes", "30 minutes", "Never"));
    EXPECT_THAT(action(section, "critical").params[0].choices, ElementsAre("Suspend", "Lock screen", "Do nothing"));
}

TEST(PowerSection, ResolversBuildTheOperationOfTheirKey)
{
    const auto section = power_section_from(std::nullopt);
    struct Case {
        const char* verb;
        ActionArgs args;
        const char* payload;
    };
    // Four verbs share SetSuspendTimeout and differ only in the fixed profile: "suspend-after"
    // gives "default", the others "saver", "balanced" or "performance". Choices are copied through
    // without being checked against the offered list, so "x" arrives as the label "x". A missing
    // choice becomes an empty string and a missing switch value becomes false.
    const Case cases[] = {
        {"auto_suspend", ActionArgs().with("value", true), R"({"SetAutoSuspend":{"enabled":true}})"},
        {"auto_suspend", ActionArgs(), R"({"SetAutoSuspend":{"enabled":false}})"},
        {"profile", choice("Balanced"), R"({"SetProfile":{"profile":"Balanced"}})"},
        {"suspend-after", choice("Never"), R"({"SetSuspendTimeout":{"profile":"default","label":"Never"}})"},
        {"blank-after", choice("1 minute"), R"({"SetBlankTimeout":{"label":"1 minute"}})"},
        {"lock-after", ActionArgs(), R"({"SetLockTimeout":{"label":""}})"},
        {"saver-suspend", choice("1 hour"), R"({"SetSuspendTimeout":{"profile":"saver","label":"1 hour"}})"},
        {"balanced-suspend", choice("x"), R"({"SetSuspendTimeout":{"profile":"balanced","label":"x"}})"},
        {"performance-suspend", choice("5 minutes"),
         R"({"SetSuspendTimeout":{"profile":"performance","label":"5 minutes"}})"},
        {"lid", choice("Suspend"), R"({"SetLidAction":{"action":"Suspend"}})"},
        {"power_key", choice("Do nothing"), R"({"SetPowerKeyAction":{"action":"Do nothing"}})"},
        {"critical", choice("Lock screen"), R"({"SetCriticalAction":{"action":"Lock screen"}})"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(resolve(action(section, c.verb), c.args), c.payload) << c.verb;
}

TEST(PowerSection, ChargeCapIsPrivilegedAndFallsBackToTheLimitInForce)
{
    const auto section = power_section_from(capability());
    // Eleven fixed actions plus the cap. The cap is appended last, which is why back() finds it.
    ASSERT_EQ(section.actions.size(), 12u);
    const auto& cap = section.actions.back();
    EXPECT_EQ(cap.verb, "set-charge-cap");
    EXPECT_EQ(cap.label, "Set battery charge cap");
    EXPECT_TRUE(cap.is_privileged);
    EXPECT_FALSE(cap.is_destructive);
    EXPECT_THAT(cap.contract->tags, ElementsAre("device-local", "hardware"));
    EXPECT_EQ(device_test::description(cap), "Choose a supported charge percentage");
    ASSERT_EQ(cap.params.size(), 1u);
    EXPECT_EQ(cap.params[0].name, "percent");
    EXPECT_EQ(cap.params[0].label, "Charge percentage");
    EXPECT_THAT(cap.params[0].choices, ElementsAre("60%", "80%", "100%"));

    struct Case {
        // An optional keeps "argument not given" apart from a given text that cannot be parsed,
        // though both end in the same fallback.
        std::optional<std::string> percent;
        const char* payload;
    };
    // Trailing percent signs are dropped before parsing, so "60%" and "60%%" both give 60, and
    // "100" works without a sign. What remains must be a whole number that fits: "eighty", a bare
    // "%", "6%0" with its sign in the middle, and 99999999999, which exceeds 32 bits, all give 80,
    // the limit in force in capability().
    const Case cases[] = {
        {"60%", R"({"SetChargeLimit":{"percent":60}})"},
        {"60%%", R"({"SetChargeLimit":{"percent":60}})"},
        {"100", R"({"SetChargeLimit":{"percent":100}})"},
        {"eighty", R"({"SetChargeLimit":{"percent":80}})"},
        {"%", R"({"SetChargeLimit":{"percent":80}})"},
        {"6%0", R"({"SetChargeLimit":{"percent":80}})"},
        {"99999999999%", R"({"SetChargeLimit":{"percent":80}})"},
        {std::nullopt, R"({"SetChargeLimit":{"percent":80}})"},
    };
    for (const auto& c : cases) {
        // The argument is set only when the case has one, so the last row resolves with the key
        // truly absent.
        ActionArgs args;
        if (c.percent)
            args.set("percent", *c.percent);
        EXPECT_EQ(resolve(cap, args), c.payload) << c.percent.value_or("<none>");
    }
}

TEST(PowerSection, ChargeCapFollowsTheMachinesBattery)
{
    // This battery reports its own supported values and limit, so the expected choices differ from
    // those of capability() and must come from the machine.
    auto capped = sim::testing::machine_from(R"({"power": {"battery": {"present": true, "percent": 50,
        "charge_control": {"kind": "kernel_stop", "supported": [80, 100], "limit": 80}}}})");
    os_actions::battery::SimBattery with_cap(capped);
    const auto section = power_section(with_cap);
    // find_action returns null for a verb that is not there, so presence is settled before the
    // action is looked up and used.
    ASSERT_NE(section.find_action("set-charge-cap"), nullptr);
    EXPECT_THAT(action(section, "set-charge-cap").params[0].choices, ElementsAre("80%", "100%"));
    // Resolved without arguments, the cap falls back to 80, which is the limit this machine
    // reports.
    EXPECT_EQ(resolve(action(section, "set-charge-cap")), R"({"SetChargeLimit":{"percent":80}})");

    // The battery is present but has no charge_control entry. A battery alone is not enough to
    // bring up the cap action.
    auto plain = sim::testing::machine_from(R"({"power": {"battery": {"present": true, "percent": 50}}})");
    os_actions::battery::SimBattery without_cap(plain);
    EXPECT_EQ(power_section(without_cap).find_action("set-charge-cap"), nullptr);
}

TEST(PowerSection, ProfilesAreThoseTheServiceOffers)
{
    struct Case {
        const char* name;
        const char* machine;
        std::vector<std::string> choices;
    };
    // The service's names are turned into display labels, such as "power-saver" into "Power
    // Saver", and a profile it does not list is not offered. The battery is absent throughout, so
    // the profile choices cannot depend on it.
    const Case cases[] = {
        {"without performance",
         R"({"power": {"battery": {"present": false}, "profiles": {"active": "balanced",
             "available": ["power-saver", "balanced"]}}})",
         {"Power Saver", "Balanced"}},
        {"all three",
         R"({"power": {"battery": {"present": false}, "profiles": {"active": "balanced",
             "available": ["power-saver", "balanced", "performance"]}}})",
         {"Power Saver", "Balanced", "Performance"}},
        // The list could not be read: every profile stays a request, which
        // then fails with the service's sentence.
        {"no service", R"({"power": {"battery": {"present": false}}})", {"Power Saver", "Balanced", "Performance"}},
    };
    for (const auto& c : cases) {
        auto machine = sim::testing::machine_from(c.machine);
        os_actions::battery::SimBattery battery(machine);
        os_actions::power::SimPower power(machine);
        // The power service goes in as an optional pointer. The charge cap test above leaves it
        // out and builds the section from the battery alone.
        EXPECT_EQ(action(power_section(battery, &power), "profile").params[0].choices, c.choices) << c.name;
    }
}

TEST(UpdatesSection, ActionsMarksAndOperations)
{
    const auto section = updates_section();
    EXPECT_EQ(section.id, "settings.section:updates");
    EXPECT_EQ(section.title, "Updates");
    struct Row {
        const char* verb;
        const char* label;
        std::uint8_t kind;
        bool destructive;
        std::uint8_t second_effect;
        const char* payload;  // without arguments
    };
    // Payloads are those resolved with no arguments, hence the false and empty values in the
    // switch and choice rows. "review-rollback" and "rollback" are separate actions: the first is
    // the sole row of kind 2 and not destructive, the second is destructive.
    const Row rows[] = {
        {"automatic", "Set automatic updates", 1, false, 2, R"({"SetAutomatic":{"enabled":false}})"},
        {"check", "Check for updates", 1, false, 0, R"("Check")"},
        {"restart", "Restart into staged update", 1, true, 2, R"("Restart")"},
        {"rollback", "Roll back to previous image", 1, true, 2, R"("Rollback")"},
        {"refresh-firmware", "Refresh firmware updates", 1, false, 0, R"("RefreshFirmware")"},
        {"install-firmware", "Install firmware updates", 1, true, 2, R"("InstallFirmware")"},
        {"review-rollback", "Review rollback", 2, false, 0, R"("ReviewRollback")"},
        {"schedule", "Set update schedule", 1, false, 2, R"({"SetSchedule":{"schedule":""}})"},
        {"metered", "Set metered-network update policy", 1, false, 2, R"({"SetMetered":{"allowed":false}})"},
    };
    // Fatal, since the loop uses the row index on section.actions.
    ASSERT_EQ(section.actions.size(), std::size(rows));
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const auto& spec = section.actions[i];
        SCOPED_TRACE(rows[i].verb);
        EXPECT_EQ(spec.verb, rows[i].verb);
        EXPECT_EQ(spec.label, rows[i].label);
        EXPECT_EQ(spec.kind, rows[i].kind);
        EXPECT_EQ(spec.is_destructive, rows[i].destructive);
        EXPECT_FALSE(spec.is_privileged);
        EXPECT_EQ(spec.effects[1], rows[i].second_effect);
        EXPECT_EQ(spec.operation_id, "settings.update-operation");
        // Having a contract goes with kind 1. "review-rollback" has none, so the tag check below
        // has to be conditional, yet it still resolves to an operation.
        EXPECT_EQ(spec.contract.has_value(), rows[i].kind == 1);
        if (spec.contract) {
            EXPECT_THAT(spec.contract->tags, ElementsAre("device-local", "system-update"));
        }
        EXPECT_EQ(resolve(spec), rows[i].payload);
    }
    EXPECT_THAT(action(section, "schedule").params[0].choices, ElementsAre("System schedule", "Daily", "Weekly"));
    EXPECT_EQ(resolve(action(section, "schedule"), choice("Weekly")), R"({"SetSchedule":{"schedule":"Weekly"}})");
    // The argument is called "value" on the way in, as for the other switches, but the operation's
    // own field is "allowed".
    EXPECT_EQ(resolve(action(section, "metered"), ActionArgs().with("value", true)),
              R"({"SetMetered":{"allowed":true}})");
}

TEST(PowerUpdatesBindings, ControlsBindToTheirActions)
{
    ASSERT_TRUE(power_unit_binding().has_value());
    EXPECT_EQ(power_unit_binding()->arguments_for(true), R"({"value":true})");
    // These are the ten power actions that take a choice. The switch "auto_suspend" is bound
    // through power_unit_binding instead.
    for (const char* verb : {"profile", "suspend-after", "blank-after", "lock-after", "saver-suspend",
                             "balanced-suspend", "performance-suspend", "lid", "power_key", "critical"}) {
        const auto binding = power_control_binding(verb);
        ASSERT_TRUE(binding.has_value()) << verb;
        // The text is wrapped as given. "Never" is accepted even for "profile", which does not
        // offer it, so building arguments does not check them against the choices.
        EXPECT_EQ(binding->arguments_for(std::string("Never")), R"({"choice":"Never"})");
    }
    // Verbs that are misspelled or belong to the switch yield no binding, so the caller has to
    // test the result before using it.
    EXPECT_FALSE(power_control_binding("power-key").has_value());
    EXPECT_FALSE(power_control_binding("auto_suspend").has_value());

    // The capability is passed in because the cap's choices depend on the battery. Its argument
    // key is "percent" and not "choice", and the sign stays in the text, since the resolver strips
    // it.
    const auto cap = charge_cap_binding(capability());
    ASSERT_TRUE(cap.has_value());
    EXPECT_EQ(cap->resource_id, "settings.section:power");
    EXPECT_TRUE(cap->spec.is_privileged);
    EXPECT_EQ(cap->arguments_for(std::string("80%")), R"({"percent":"80%"})");

    EXPECT_TRUE(updates_control_binding("automatic").has_value());
    EXPECT_TRUE(updates_control_binding("metered").has_value());
    // The schedule is a choice and not a switch, so it has a binding function of its own and is
    // refused by the one for switches.
    EXPECT_FALSE(updates_control_binding("schedule").has_value());
    const auto schedule = update_schedule_binding();
    ASSERT_TRUE(schedule.has_value());
    EXPECT_EQ(schedule->arguments_for(std::string("Daily")), R"({"choice":"Daily"})");

    struct Button {
        const char* id;
        const char* verb;
    };
    // Ids and verbs are not one to one. Two buttons lead to "restart", and the plain rollback
    // button leads just to the review. Only the confirm id reaches the destructive "rollback"
    // action, so swapping those two rows' verbs would skip the review step.
    const Button buttons[] = {
        {"settings.updates.check", "check"},
        {"settings.updates.restart", "restart"},
        {"settings.updates.firmware.restart", "restart"},
        {"settings.updates.firmware.refresh", "refresh-firmware"},
        {"settings.updates.firmware.install", "install-firmware"},
        {"settings.updates.rollback", "review-rollback"},
        {"settings.updates.rollback.confirm", "rollback"},
    };
    for (const auto& b : buttons) {
        const auto binding = updates_unit_binding(b.id);
        ASSERT_TRUE(binding.has_value()) << b.id;
        EXPECT_EQ(binding->verb, b.verb);
        // Buttons carry no state, so an empty input gives an empty JSON object.
        EXPECT_EQ(binding->arguments_for({}), "{}");
    }
    // An unknown id gives no binding, not some default action.
    EXPECT_FALSE(updates_unit_binding("settings.updates.unknown").has_value());
}

} // namespace
