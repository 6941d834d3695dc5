/*
 * Pins the JSON form of the focus schedule and the app rule in both directions. Writing is checked
 * as exact text and then read back to an equal record. Reading is driven by tables that pair a
 * text with the record it must give, or with none when it must be refused; the loops parse each
 * entry and compare. Error wording is pinned for two schedule refusals.
 */
#include "settings_store/notification_policy.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

using namespace settings_store::notification_policy;
using nlohmann::ordered_json;

TEST(FocusScheduleJson, WritesEveryKeyInOrderAndRoundTrips)
{
    // The schedule starts at 23 * 60 = 1380 and ends at 6 * 60 = 360, so an end below the start
    // must survive unchanged; 0x1f is written in decimal as 31.
    FocusSchedule s{.enabled = true, .start_minute = 1380, .end_minute = 360, .weekdays = 0x1f, .allow_priority = false};
    EXPECT_EQ(to_ordered_json(s).dump(),
              R"({"enabled":true,"start_minute":1380,"end_minute":360,"weekdays":31,"allow_priority":false})");
    EXPECT_EQ(focus_schedule_from_json(to_ordered_json(s)).value(), s);
    EXPECT_EQ(to_ordered_json(FocusSchedule{}).dump(),
              R"({"enabled":false,"start_minute":1320,"end_minute":420,"weekdays":0,"allow_priority":true})");
}

TEST(AppNotificationRuleJson, WritesUnsetOptionalsAsNullAndRoundTrips)
{
    AppNotificationRule r;
    r.banners = false;
    r.sounds = true;
    r.priority_contacts = true;
    r.muted_until = -5;
    EXPECT_EQ(to_ordered_json(r).dump(),
              R"({"banners":false,"sounds":true,"badges":null,"previews":null,"lock_screen":null,"cross_device":null,)"
              R"("priority":false,"priority_contacts":true,"muted_until":-5})");
    EXPECT_EQ(app_rule_from_json(to_ordered_json(r)).value(), r);
    // An untouched record writes null for its optionals, and reading those nulls must give unset
    // again, not a refusal.
    EXPECT_EQ(app_rule_from_json(to_ordered_json(AppNotificationRule{})).value(), AppNotificationRule{});
}

TEST(FocusScheduleJson, ReadingRules)
{
    struct Case {
        const char* json;
        std::optional<FocusSchedule> expected; // none: refused
    };
    // An array fills the fields by position and may stop early: [true,60,120] sets the first three
    // and leaves weekdays at 0 and allow_priority at true. Values are not converted, so 60.0, the
    // string "60" and 1 for a bool are refused.
    const Case cases[] = {
        {R"({})", FocusSchedule{}},
        {R"({"enabled":true,"colour":"red"})", FocusSchedule{.enabled = true}},
        {R"({"weekdays":96})", FocusSchedule{.weekdays = 0x60}},
        {R"([true,60,120])", FocusSchedule{.enabled = true, .start_minute = 60, .end_minute = 120}},
        {R"([true,60,120,3,false])", FocusSchedule{true, 60, 120, 3, false}},
        {R"([true,60,120,3,false,1])", std::nullopt}, // too long
        {R"({"weekdays":256})", std::nullopt},        // beyond u8
        {R"({"start_minute":65536})", std::nullopt},  // beyond u16
        {R"({"start_minute":-1})", std::nullopt},
        {R"({"start_minute":60.0})", std::nullopt},
        {R"({"start_minute":"60"})", std::nullopt},
        {R"({"enabled":1})", std::nullopt},
        {R"({"enabled":null})", std::nullopt},
        {R"({"enabled":true,"enabled":false})", std::nullopt}, // repeated key
        {R"("focus")", std::nullopt},
        {R"({"enabled":true)", std::nullopt},
    };
    for (const auto& c : cases) {
        auto got = parse_focus_schedule(c.json);
        if (c.expected) {
            ASSERT_TRUE(got) << c.json << ": " << got.error().text;
            EXPECT_EQ(*got, *c.expected) << c.json;
        } else {
            EXPECT_FALSE(got) << c.json;
        }
    }
    EXPECT_EQ(parse_focus_schedule(R"({"weekdays":256})").error().text,
              "FocusSchedule: field `weekdays`: invalid value: integer `256`, expected u8");
    EXPECT_EQ(parse_focus_schedule(R"({"enabled":true,"enabled":false})").error().text, "duplicate field `enabled`");
}

TEST(AppNotificationRuleJson, ReadingRules)
{
    // Starts from the default record, so a case names only the fields it expects to differ.
    auto rule = [](auto init) {
        AppNotificationRule r;
        init(r);
        return r;
    };
    struct Case {
        const char* json;
        std::optional<AppNotificationRule> expected;
    };
    // Null means unset for the optional fields but is refused for priority, a plain bool.
    // INT64_MAX is the largest muted_until accepted; one more is refused. A repeated key is
    // refused even with equal values or inside a member that is otherwise ignored.
    const Case cases[] = {
        {R"({"banners":null,"muted_until":null})", AppNotificationRule{}},
        {R"({"previews":false,"future":{"x":1}})", rule([](auto& r) { r.previews = false; })},
        {R"({"muted_until":9223372036854775807})", rule([](auto& r) { r.muted_until = INT64_MAX; })},
        {R"([null,false,null,null,null,true,true])", rule([](auto& r) {
             // By position, index 1 is sounds, 5 is cross_device and 6 is priority; the last two
             // fields are absent and keep their defaults.
             r.sounds = false;
             r.cross_device = true;
             r.priority = true;
         })},
        {R"({"muted_until":9223372036854775808})", std::nullopt}, // beyond i64
        {R"({"muted_until":1.5})", std::nullopt},
        {R"({"priority":null})", std::nullopt}, // not optional
        {R"({"banners":"yes"})", std::nullopt},
        {R"({"sounds":true,"sounds":true})", std::nullopt},
        {R"({"x":{"a":1,"a":2}})", std::nullopt}, // repeated key in an ignored member
    };
    for (const auto& c : cases) {
        auto got = parse_app_rule(c.json);
        if (c.expected) {
            ASSERT_TRUE(got) << c.json << ": " << got.error().text;
            EXPECT_EQ(*got, *c.expected) << c.json;
        } else {
            EXPECT_FALSE(got) << c.json;
        }
    }
}

} // namespace
