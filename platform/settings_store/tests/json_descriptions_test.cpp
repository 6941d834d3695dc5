/*
 * Runs the same JSON text through two routes, the generic vesk::json encode and decode and the
 * functions of the notification_policy and hardware headers, and requires the same answer from
 * both. Agreement is asked first on whether the text is accepted, then on the record it gives.
 * Encoded output is compared as text, so key order and the form of unset fields must match too.
 */
#include "settings_store/json_descriptions.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

using namespace settings_store;
using notification_policy::AppNotificationRule;
using notification_policy::FocusSchedule;

// The typed layer and the store's own reader agree on the shared records.
TEST(JsonDescriptions, AgreeWithTheStoreReaders)
{
    const char* schedules[] = {
        R"({"enabled":true,"start_minute":1380,"end_minute":360,"weekdays":96,"allow_priority":false,"colour":"red"})",
        R"([false,0,0,0,true])",
        // Absent fields keep the record's defaults (22:00 to 07:00, priority allowed).
        R"({})",
        R"({"enabled":true})",
        R"({"weekdays":31,"colour":"red"})",
        R"({"weekdays":256})",
        R"({"start_minute":60.0})",
        R"({"enabled":true,"enabled":false})",
        R"({"enabled":null})",
    };
    for (const char* text : schedules) {
        auto typed = vesk::json::decode<FocusSchedule>(text);
        auto own = notification_policy::parse_focus_schedule(text);
        // Success must match before values are compared: the dereference of typed below is guarded
        // by own alone. The expected outcome is not named, so a text that both sides refuse, such
        // as weekdays 256, ends its check here.
        ASSERT_EQ(typed.has_value(), own.has_value()) << text;
        if (own) {
            EXPECT_EQ(*typed, *own) << text;
        }
    }
    const char* rules[] = {
        R"({"banners":null,"muted_until":-3})",
        R"({"previews":false,"future":{}})",
        R"({"priority":null})",
        R"({"muted_until":9223372036854775808})",
    };
    for (const char* text : rules) {
        auto typed = vesk::json::decode<AppNotificationRule>(text);
        auto own = notification_policy::parse_app_rule(text);
        ASSERT_EQ(typed.has_value(), own.has_value()) << text;
        if (own) {
            EXPECT_EQ(*typed, *own) << text;
        }
    }
    // A mix of set and unset fields, so the text comparison covers plain values as well as nulls.
    AppNotificationRule rule;
    rule.sounds = false;
    rule.muted_until = 1700000000;
    EXPECT_EQ(vesk::json::encode(rule), notification_policy::to_ordered_json(rule).dump());
    EXPECT_EQ(vesk::json::encode(FocusSchedule{}), notification_policy::to_ordered_json(FocusSchedule{}).dump());
}

TEST(JsonDescriptions, OutputModeAndTransform)
{
    hardware::OutputMode mode{2560, 1440, 59940};
    EXPECT_EQ(vesk::json::encode(mode), hardware::to_ordered_json(mode).dump());
    EXPECT_EQ(vesk::json::decode<hardware::OutputMode>(vesk::json::encode(mode)).value(), mode);
    EXPECT_EQ(vesk::json::encode(hardware::OutputTransform::Rotate270), "\"rotate270\"");
    // Names are matched with their case: rotate270 above is written in lower case, so a capital R
    // is refused.
    EXPECT_FALSE(vesk::json::decode<hardware::OutputTransform>("\"Rotate90\""));
}

} // namespace
