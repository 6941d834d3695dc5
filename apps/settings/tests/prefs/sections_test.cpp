/*
 * Checks how preference sections are turned from JSON into records and back, with no file
 * involved. A literal is parsed by `json`, the value goes to a section's static `deserialize`, and
 * the test looks at the record or the error text that comes out. The write direction starts from a
 * record, calls `serialize` and inspects the members, the dumped text or the record read back.
 * Objects are matched by key and arrays by position, so the two forms have separate rules for what
 * may be missing. The tests share no state and can run in any order.
 */
#include <gtest/gtest.h>

#include "base/json/value.hpp"
#include "prefs/sections.hpp"

using namespace settings::prefs;

namespace {

// A literal that does not parse is recorded as a failure and yields a default `Value`, so the
// calling test goes on. `ASSERT_TRUE` cannot be used here, because it returns without a value.
vesk::json::Value json(std::string_view text)
{
    auto v = vesk::json::parse(text);
    EXPECT_TRUE(v.has_value()) << text;
    return v ? *v : vesk::json::Value();
}

} // namespace

TEST(DisplaySection, ReadsObjectsAndShortArraysWithDefaults)
{
    // The unknown key `other` is passed over without an error, and the two absent fields come out
    // as 3700 and 1.0.
    auto on = DisplayPrefs::deserialize(json(R"({"auto_brightness": true, "night_light": false, "other": 1})"));
    ASSERT_TRUE(on.has_value());
    EXPECT_EQ(*on, (DisplayPrefs{true, false, 3700, 1.0}));

    auto short_array = DisplayPrefs::deserialize(json("[true, false, 4500]"));
    ASSERT_TRUE(short_array.has_value());
    EXPECT_EQ(*short_array, (DisplayPrefs{true, false, 4500, 1.0}));

    // A field another writer left out is its default.
    auto partial = DisplayPrefs::deserialize(json(R"({"night_light": true, "wallpaper": "w.png"})"));
    ASSERT_TRUE(partial.has_value());
    EXPECT_EQ(*partial, (DisplayPrefs{false, true, 3700, 1.0}));

    struct Case {
        const char* text;
        const char* error;
    };
    // Length 3 is accepted above, while 1 is too short and 5 too long for four fields. A repeated
    // key is refused even though its two values could be resolved by taking the last, and the
    // number 1 does not pass for `true`. The texts are searched for as substrings, so an error may
    // say more around them.
    const Case refused[] = {
        {"[true]", "invalid length 1, expected struct DisplayPrefs with 4 elements"},
        {"[true, false, 1, 1.0, 5]", "invalid length 5, expected struct DisplayPrefs with 4 elements"},
        {R"({"auto_brightness": true, "night_light": false, "night_light": true})", "duplicate field `night_light`"},
        {R"({"auto_brightness": 1, "night_light": false})", "expected a boolean"},
        {R"({"auto_brightness": true, "night_light": false, "night_light_temperature": -1})", "expected u32"},
        {"\"display\"", "expected struct DisplayPrefs"},
    };
    for (const auto& c : refused) {
        auto r = DisplayPrefs::deserialize(json(c.text));
        ASSERT_FALSE(r.has_value()) << c.text;
        EXPECT_NE(r.error().text.find(c.error), std::string::npos) << r.error().text;
    }
}

TEST(AudioSection, RequiresTheThreeSoundsAndDefaultsTheRest)
{
    // Three fields are given and four take defaults, which together make the 7 elements the error
    // below counts.
    auto audio = AudioPrefs::deserialize(json(R"({"event_sounds": false, "chat_join": true, "chat_leave": true})"));
    ASSERT_TRUE(audio.has_value());
    EXPECT_FALSE(audio->event_sounds);
    EXPECT_EQ(audio->output_device, std::nullopt);
    EXPECT_EQ(audio->input_device, std::nullopt);
    EXPECT_FLOAT_EQ(audio->balance, 0.5f);
    EXPECT_FALSE(audio->mono_output);

    auto too_short = AudioPrefs::deserialize(json("[true, true]"));
    ASSERT_FALSE(too_short.has_value());
    EXPECT_NE(too_short.error().text.find("struct AudioPrefs with 7 elements"), std::string::npos);
}

TEST(InputSection, StartsFromTheDefaultRecord)
{
    auto empty = InputPrefs::deserialize(json("{}"));
    ASSERT_TRUE(empty.has_value());
    EXPECT_EQ(*empty, InputPrefs::defaults());

    // A list that is present but empty is kept as empty; it does not count as a missing field.
    auto no_layouts = InputPrefs::deserialize(json(R"({"keyboard_layouts": []})"));
    ASSERT_TRUE(no_layouts.has_value());
    EXPECT_TRUE(no_layouts->keyboard_layouts.empty());

    // An explicit null for `compose_key` does not make the read fail, and `tap_to_click`, which is
    // not named, stays true.
    auto some = InputPrefs::deserialize(json(R"({"pointer_speed": 0.8, "compose_key": null, "tap_drag": false})"));
    ASSERT_TRUE(some.has_value());
    EXPECT_DOUBLE_EQ(some->pointer_speed, 0.8);
    EXPECT_FALSE(some->tap_drag);
    EXPECT_TRUE(some->tap_to_click);
}

TEST(InputSection, WritesAllTwentyKeysWithNullForAbsentOptionals)
{
    const auto written = InputPrefs::defaults().serialize();
    const auto* members = written.if_object();
    ASSERT_NE(members, nullptr);
    // Stops the test before `front()` and `back()`, which are undefined on an empty container. An
    // absent optional still takes up a member, so 6 nulls and 14 other values make the 20.
    ASSERT_EQ(members->size(), 20u);
    EXPECT_EQ(members->front().name, "natural_scroll");
    EXPECT_EQ(members->back().name, "pen_output");
    int nulls = 0;
    for (const auto& m : *members)
        nulls += m.value.is_null() ? 1 : 0;
    EXPECT_EQ(nulls, 6);
}

TEST(PreferenceSections, RoundTripThroughTheirJson)
{
    PowerPrefs power;
    power.lid_close_action = PowerAction::Lock;
    power.critical_action = PowerAction::Ignore;
    EXPECT_EQ(PowerPrefs::deserialize(power.serialize()), power);
    // A round trip alone would also pass if reading and writing agreed on a wrong spelling; this
    // pins the stored text.
    EXPECT_NE(vesk::json::dump(power.serialize()).find("\"lid_close_action\":\"lock\""), std::string::npos);

    NotificationPrefs notifications;
    notifications.focus.enabled = true;
    notifications.per_app["org.example.Mail"].banners = false;
    notifications.per_app["org.example.Mail"].muted_until = 1700000000;
    EXPECT_EQ(NotificationPrefs::deserialize(notifications.serialize()), notifications);

    AccessibilityPrefs a11y;
    a11y.color_filter = ColorFilter::GrayscaleInverted;
    a11y.screen_reader_voice = ScreenReaderVoice::German;
    EXPECT_EQ(AccessibilityPrefs::deserialize(a11y.serialize()), a11y);

    // Filled by position, so the values must follow the order of the fields in `Locale`. The text
    // comparison below also fixes the order of the keys and the spelling of each choice, such as
    // `EUR` for `Currency::Eur`.
    Locale locale{Currency::Eur, DateFormat::Long, HourCycle::H12, Measurement::Imperial, NumberStyle::DecimalComma,
                  FirstDayOfWeek::Sunday};
    EXPECT_EQ(Locale::deserialize(locale.serialize()), locale);
    EXPECT_EQ(vesk::json::dump(locale.serialize()),
              R"({"currency":"EUR","date_format":"Long","time_format":"H12","measurement":"Imperial",)"
              R"("number_style":"DecimalComma","first_day_of_week":"Sunday"})");
}

TEST(NotificationSection, AbsentFocusFieldsKeepTheirDefaults)
{
    auto read = NotificationPrefs::deserialize(json(R"({"focus": {"enabled": true}, "per_app": {"a": {}}})"));
    ASSERT_TRUE(read.has_value());
    EXPECT_TRUE(read->focus.enabled);
    // The default start is greater than the default end, so code that uses the pair cannot assume
    // the two are in ascending order.
    EXPECT_EQ(read->focus.start_minute, 1320);
    EXPECT_EQ(read->focus.end_minute, 420);
    EXPECT_TRUE(read->focus.allow_priority);
    // An app with an empty object still gets its entry.
    ASSERT_EQ(read->per_app.count("a"), 1u);

    // 256 is one more than eight bits can hold; it has to be refused, since cut down to eight bits
    // it would become 0.
    EXPECT_FALSE(NotificationPrefs::deserialize(json(R"({"focus": {"weekdays": 256}})")).has_value());
    EXPECT_FALSE(NotificationPrefs::deserialize(json(R"({"per_app": {"a": {}, "a": {}}})")).has_value());
}

TEST(LocaleSection, ChoicesAreExactAndArraysMayStopEarly)
{
    auto us = Locale::deserialize(json(R"({"date_format": "US"})"));
    ASSERT_TRUE(us.has_value());
    EXPECT_EQ(us->date_format, DateFormat::Us);
    EXPECT_EQ(us->currency, Currency::Usd);
    EXPECT_FALSE(Locale::deserialize(json(R"({"date_format": "us"})")).has_value());
    // The array stops after two of six places, so `time_format`, the third, falls back to `H24`.
    // The seven-element array below is one too long and is refused.
    auto array = Locale::deserialize(json(R"(["GBP", "EU"])"));
    ASSERT_TRUE(array.has_value());
    EXPECT_EQ(array->currency, Currency::Gbp);
    EXPECT_EQ(array->time_format, HourCycle::H24);
    EXPECT_FALSE(Locale::deserialize(json(R"(["USD","ISO","H24","Metric","DecimalPoint","Monday","x"])")).has_value());
}

TEST(AppearanceSection, ReadsMissingFieldsAsDefaultsButNeedsFourInAnArray)
{
    auto four = AppearancePrefs::deserialize(json(R"(["Nord", true, false, 1.15])"));
    ASSERT_TRUE(four.has_value());
    EXPECT_EQ(four->theme, "Nord");
    // `ui_scale` stays at 1.0 although the fourth element is 1.15, so that element must not end up
    // in it.
    EXPECT_DOUBLE_EQ(four->ui_scale, 1.0);
    EXPECT_FALSE(AppearancePrefs::deserialize(json(R"(["Nord", true])")).has_value());
    auto foreign_only = AppearancePrefs::deserialize(json(R"({"wallpaper": "w.png"})"));
    ASSERT_TRUE(foreign_only.has_value());
    EXPECT_EQ(*foreign_only, AppearancePrefs{});
    // The same gaps that make a two-element array fail are allowed in an object, where one key is
    // enough.
    auto theme_only = AppearancePrefs::deserialize(json(R"({"theme": "Nord"})"));
    ASSERT_TRUE(theme_only.has_value());
    EXPECT_EQ(theme_only->theme, "Nord");
    EXPECT_FALSE(theme_only->high_contrast);
}
