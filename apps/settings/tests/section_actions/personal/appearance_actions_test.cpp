/*
 * Builds settings sections from stored preferences, and for two of them a form document too, then
 * checks the actions each section offers. Most tests take the same path: fill a SettingsPrefs and
 * perhaps a Document, build the section, pick an action by its verb, resolve it with or without
 * arguments, and compare the resulting payload with the one set_bool or set_text builds for a key.
 * Other tests cover the label functions and the control bindings directly, and the last one
 * decodes the payloads and puts them to the setting key space. No fixture is shared, so each test
 * sets up its own state and they can run in any order.
 */
#include "section_actions/personal/appearance_actions.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "actions/settings_action.hpp"
#include "base/json/codec.hpp"
#include "areas/notifications/notification_options.hpp"
#include "catalogue/preference_action.hpp"
#include "collab_doc/document.hpp"
#include "prefs/prefs.hpp"
#include "test_support.hpp"

namespace {

using namespace settings::section_actions::personal;
using collab_doc::Document;
using personal_test::action;
using personal_test::child;
using personal_test::child_ids;
using personal_test::choice;
using personal_test::resolve_setting;
using personal_test::set_bool;
using personal_test::set_text;
using personal_test::verbs;
using settings::prefs::SettingsPrefs;
using testing::ElementsAre;
using vesk_actions::ActionArgs;

// Writes one scalar at the root of the form, under the full dotted setting key rather than a
// nested path. ASSERT_TRUE needs a function returning void, and on failure it leaves this helper
// alone: the test that called it is marked failed but runs on.
void put(Document& doc, std::string_view key, collab_doc::ScalarValue value)
{
    ASSERT_TRUE(doc.put(collab_doc::ROOT, key, std::move(value)).has_value());
}

// Stores the string as a Text object instead of a scalar, so a test can give the form a value in
// the document's other shape for text.
void put_text_object(Document& doc, std::string_view key, std::string_view text)
{
    auto obj = doc.put_object(collab_doc::ROOT, key, collab_doc::ObjType::Text);
    ASSERT_TRUE(obj.has_value());
    // The object was created just above and is still empty, so the text goes in at position 0 with
    // nothing to delete.
    ASSERT_TRUE(doc.splice_text(*obj, 0, 0, text).has_value());
}

// With an empty form and default preferences there is nothing to override the built-in defaults,
// so the labels and payloads below pin those defaults down as well as the order of the actions.
TEST(AppearanceSection, ActionsFromDefaults)
{
    const Document form;
    const auto section = appearance_section(form, SettingsPrefs{});
    EXPECT_EQ(section.id, "settings.section:appearance");
    EXPECT_EQ(section.kind, "settings.section");
    EXPECT_EQ(section.title, "Appearance");
    EXPECT_THAT(verbs(section), ElementsAre("theme", "high_contrast", "reduce_motion", "text_size", "ui_scale"));
    EXPECT_THAT(personal_test::labels(section), ElementsAre("Set theme", "Turn on high contrast", "Turn on reduced motion",
                                                            "Set text size", "Set UI scale"));
    const auto& theme = action(section, "theme");
    // The theme description names six of the themes while the parameter offers twelve, so the two
    // lists are checked apart. A new theme has to be added to the choices below even if the
    // description stays as it is.
    EXPECT_EQ(personal_test::description(theme), "Dark, Light, Dracula, Nord, Gruvbox, Solarized");
    EXPECT_THAT(theme.params[0].choices,
                ElementsAre("Dark", "Light", "Vesk Blue", "Catppuccin Mocha", "Catppuccin Latte", "Dracula", "Nord",
                            "Gruvbox", "Gruvbox Light", "Solarized", "OLED", "Beige"));
    EXPECT_EQ(personal_test::description(action(section, "text_size")), "Small, Default, Large, Larger");
    EXPECT_EQ(personal_test::description(action(section, "ui_scale")), "90%, 100%, 110%, 125%, 150%");

    struct Case {
        const char* verb;
        ActionArgs args;
        std::string payload;
    };
    // Without arguments a choice gives back the value in force, here Dark, Default and 100%, and a
    // switch gives the opposite of its current state. The high_contrast case passes a choice that
    // a switch has no use for: the payload is still the flip from false to true.
    const Case cases[] = {
        {"theme", ActionArgs(), set_text("appearance.theme", "Dark")},
        {"theme", choice("Nord"), set_text("appearance.theme", "Nord")},
        {"high_contrast", choice("ignored"), set_bool("appearance.high_contrast", true)},
        {"reduce_motion", ActionArgs(), set_bool("appearance.reduce_motion", true)},
        {"text_size", ActionArgs(), set_text("appearance.text_size", "Default")},
        {"ui_scale", ActionArgs(), set_text("appearance.ui_scale", "100%")},
        {"ui_scale", choice("125%"), set_text("appearance.ui_scale", "125%")},
    };
    for (const auto& c : cases) {
        // Names the verb in a failure message, as the expectation below is the same line for each
        // row of the table.
        SCOPED_TRACE(c.verb);
        EXPECT_EQ(resolve_setting(action(section, c.verb), c.args), c.payload);
    }
}

// A switch turns over the form's value, then the stored one; a choice
// requested without one asks for the stored value, the one in force, never a
// value only a form holds.
TEST(AppearanceSection, CurrentValuesOfSwitchesAndChoices)
{
    SettingsPrefs stored;
    stored.appearance.theme = "Gruvbox";
    stored.appearance.high_contrast = true;
    // The scales are numbers but the payloads are labels: 1.3 comes back as "Larger" and 1.1 as
    // "110%" in the checks below.
    stored.appearance.text_scale = 1.3;
    stored.appearance.ui_scale = 1.1;
    Document form;
    put(form, "appearance.reduce_motion", true);
    // The form's 150% and, below, its Nord both differ from the stored 1.1 and Gruvbox. If a
    // choice fell back to the form, the theme and ui_scale checks at the end would show it.
    put_text_object(form, "appearance.ui_scale", "150%");
    put(form, "appearance.theme", std::string("Nord"));
    // A value of the wrong type counts as none.
    put(form, "appearance.high_contrast", std::string("yes"));
    // Each switch reads a different source here. For high_contrast the form holds a string, so the
    // stored true is turned over to false; for reduce_motion the form's true wins over the stored
    // default of false, and the payload is false again.
    const auto section = appearance_section(form, stored);
    EXPECT_EQ(action(section, "high_contrast").label, "Turn off high contrast");
    EXPECT_EQ(resolve_setting(action(section, "high_contrast")), set_bool("appearance.high_contrast", false));
    EXPECT_EQ(action(section, "reduce_motion").label, "Turn off reduced motion");
    EXPECT_EQ(resolve_setting(action(section, "reduce_motion")), set_bool("appearance.reduce_motion", false));
    EXPECT_EQ(resolve_setting(action(section, "theme")), set_text("appearance.theme", "Gruvbox"));
    EXPECT_EQ(resolve_setting(action(section, "text_size")), set_text("appearance.text_size", "Larger"));
    EXPECT_EQ(resolve_setting(action(section, "ui_scale")), set_text("appearance.ui_scale", "110%"));
}

// Arbitrary stored numbers have to map to one of a few labels, so these cases sit close to the
// steps between labels and far outside the usual range at both ends.
TEST(NearestLabels, TextSizeAndCursorSize)
{
    struct TextCase {
        double scale;
        const char* label;
    };
    // Small changes to Default between 0.92 and 0.93, which fits the midpoint of 0.85 and 1.0,
    // that is 0.925. Values beyond the ends take the end label, so 0.5 is Small and 9.0 is Larger.
    // NaN compares false with everything, so a plain search for the smallest distance would never
    // pick a winner; the result must still be Default.
    const TextCase text_cases[] = {
        {0.5, "Small"},   {0.85, "Small"},  {0.92, "Small"}, {0.93, "Default"}, {1.0, "Default"},
        {1.2, "Large"},   {1.3, "Larger"},  {9.0, "Larger"},  {std::nan(""), "Default"},
    };
    for (const auto& c : text_cases)
        EXPECT_EQ(text_size_label(c.scale), c.label) << c.scale;
    struct CursorCase {
        std::uint32_t pixels;
        const char* label;
    };
    // The pairs 30 and 31, and 56 and 57, mark two of the steps. The value 4000000000 fits an
    // unsigned 32-bit integer but is above 2147483647, the signed maximum, so working out a
    // distance in signed 32-bit arithmetic could turn it negative and choose the wrong end.
    const CursorCase cursor_cases[] = {
        {0, "Default"}, {30, "Default"}, {31, "Large"}, {42, "Large"}, {48, "Larger"}, {56, "Larger"},
        {57, "Largest"}, {4000000000u, "Largest"},
    };
    for (const auto& c : cursor_cases)
        EXPECT_EQ(cursor_size_label(c.pixels), c.label) << c.pixels;
}

// The two tool flags add actions to a fixed set of fifteen. The on-screen keyboard adds one, and
// the speech engine adds three: the screen reader, its rate and its voice. Toggles come before
// choices, so the added toggles land in the middle of the list and the added choices at its end.
TEST(AccessibilitySection, ConditionalActionsFollowTheInstalledTools)
{
    const Document form;
    const auto bare = accessibility_section(SettingsPrefs{}, {});
    EXPECT_EQ(bare.id, "settings.section:accessibility");
    EXPECT_EQ(bare.title, "Accessibility");
    EXPECT_THAT(verbs(bare), ElementsAre("high-contrast", "reduce-motion", "large-cursor", "sticky-keys", "slow-keys",
                                         "visual-alerts", "pointer-crosshair", "thick-text-caret", "switch-control",
                                         "text-size", "cursor-size", "colour-filter", "magnifier", "switch-keys",
                                         "switch-scan"));
    const auto full = accessibility_section(SettingsPrefs{}, {.on_screen_keyboard = true, .speech_engine = true});
    EXPECT_THAT(verbs(full),
                ElementsAre("high-contrast", "reduce-motion", "large-cursor", "sticky-keys", "slow-keys", "visual-alerts",
                            "pointer-crosshair", "thick-text-caret", "switch-control", "on-screen-keyboard",
                            "screen-reader", "text-size", "cursor-size", "colour-filter", "magnifier", "switch-keys",
                            "switch-scan", "speech-rate", "speech-voice"));
    // These toggles are labelled "Set" and not "Turn on" or "Turn off": the caller supplies the
    // wanted state, so the label does not depend on the current one.
    EXPECT_THAT(personal_test::labels(full),
                ElementsAre("Set high contrast", "Set reduced motion", "Set large cursor", "Set sticky keys",
                            "Set slow keys", "Set visual alerts", "Set pointer crosshair", "Set thicker text cursor",
                            "Set switch control", "Set on-screen keyboard", "Set screen reader", "Set text size",
                            "Set cursor size", "Set colour filter", "Set magnifier lens", "Set switch keys",
                            "Set automatic switch scan", "Set screen-reader speech rate", "Set screen-reader voice"));
    // One flag alone must not bring in the other's actions. With both flags set together, as
    // above, a mix-up between them would go unnoticed.
    const auto keyboard_only = accessibility_section(SettingsPrefs{}, {.on_screen_keyboard = true});
    EXPECT_NE(keyboard_only.find_action("on-screen-keyboard"), nullptr);
    EXPECT_EQ(keyboard_only.find_action("screen-reader"), nullptr);
    EXPECT_EQ(keyboard_only.find_action("speech-voice"), nullptr);

    EXPECT_EQ(personal_test::description(action(full, "colour-filter")),
              "Off, Grayscale, Inverted, Grayscale + inverted");
    EXPECT_THAT(action(full, "switch-keys").params[0].choices, ElementsAre("F6 / F7", "F9 / F10", "1 / 2"));
    EXPECT_THAT(action(full, "speech-voice").params[0].choices,
                ElementsAre("System voice", "English (US)", "English (UK)", "German", "French", "Spanish"));
    // The sign in these labels is the multiplication sign, not the letter x. Labels are compared
    // as exact text, and the same text is sent as the setting's value.
    EXPECT_THAT(action(full, "magnifier").params[0].choices, ElementsAre("Off", "2×", "3×"));
    EXPECT_EQ(personal_test::description(action(full, "sticky-keys")), "On or off");

    struct Case {
        const char* verb;
        ActionArgs args;
        std::string payload;
    };
    // The value argument is passed on as given, not turned over. Without one, pointer-crosshair
    // gives false, where an appearance switch with the same default would give true. The rows also
    // show that a key cannot be derived from its verb: colour-filter writes a11y.color_filter and
    // pointer-crosshair writes a11y.cursor_crosshair.
    const Case cases[] = {
        {"sticky-keys", ActionArgs().with("value", true), set_bool("a11y.sticky_keys", true)},
        {"pointer-crosshair", ActionArgs(), set_bool("a11y.cursor_crosshair", false)},
        {"thick-text-caret", ActionArgs().with("value", true), set_bool("a11y.thick_text_caret", true)},
        {"on-screen-keyboard", ActionArgs().with("value", true), set_bool("a11y.on_screen_keyboard", true)},
        {"screen-reader", ActionArgs().with("value", false), set_bool("a11y.screen_reader", false)},
        {"colour-filter", choice("Inverted"), set_text("a11y.color_filter", "Inverted")},
        {"speech-voice", choice("German"), set_text("a11y.reader_voice", "German")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.verb);
        EXPECT_EQ(resolve_setting(action(full, c.verb), c.args), c.payload);
    }
}

// Each choice is resolved without arguments, so the payload shows which label the section derives
// from the stored preference alone.
TEST(AccessibilitySection, FallbacksFromTheStoredPreferences)
{
    using settings::prefs::ColorFilter;
    using settings::prefs::ScreenReaderVoice;
    using settings::prefs::SwitchKeyPair;
    struct Case {
        const char* what;
        // A plain function pointer is enough because the lambdas in the table capture nothing; one
        // with a capture would not convert.
        void (*change)(SettingsPrefs&);
        const char* verb;
        std::string payload;
    };
    // The rows show different ways from number to label. Cursor size and text scale take the
    // nearest label, so 64 gives Largest and 0.86 gives Small. Zoom and scan time need a listed
    // value: zoom 4 falls back to Off and 1500 ms to Manual, not to a neighbour. Speech rate goes
    // by ranges, with 75 the last Slow value before Default at 76, and 160 the last Fast value
    // before Very fast at 161.
    const Case cases[] = {
        {"defaults: text size", [](SettingsPrefs&) {}, "text-size", set_text("a11y.text_size", "Default")},
        {"defaults: cursor", [](SettingsPrefs&) {}, "cursor-size", set_text("a11y.cursor_size", "Default")},
        {"defaults: filter", [](SettingsPrefs&) {}, "colour-filter", set_text("a11y.color_filter", "Off")},
        {"defaults: magnifier", [](SettingsPrefs&) {}, "magnifier", set_text("a11y.magnifier", "Off")},
        {"defaults: keys", [](SettingsPrefs&) {}, "switch-keys", set_text("a11y.switch_keys", "F6 / F7")},
        {"defaults: scan", [](SettingsPrefs&) {}, "switch-scan", set_text("a11y.switch_scan", "Manual")},
        {"defaults: rate", [](SettingsPrefs&) {}, "speech-rate", set_text("a11y.reader_rate", "Default")},
        {"defaults: voice", [](SettingsPrefs&) {}, "speech-voice", set_text("a11y.reader_voice", "System voice")},
        {"appearance scale", [](SettingsPrefs& p) { p.appearance.text_scale = 0.86; }, "text-size",
         set_text("a11y.text_size", "Small")},
        {"cursor 64", [](SettingsPrefs& p) { p.accessibility.cursor_size = 64; }, "cursor-size",
         set_text("a11y.cursor_size", "Largest")},
        {"filter", [](SettingsPrefs& p) { p.accessibility.color_filter = ColorFilter::GrayscaleInverted; },
         "colour-filter", set_text("a11y.color_filter", "Grayscale + inverted")},
        {"zoom 2", [](SettingsPrefs& p) { p.accessibility.magnifier_zoom = 2; }, "magnifier",
         set_text("a11y.magnifier", "2×")},
        {"zoom 3", [](SettingsPrefs& p) { p.accessibility.magnifier_zoom = 3; }, "magnifier",
         set_text("a11y.magnifier", "3×")},
        {"zoom 4", [](SettingsPrefs& p) { p.accessibility.magnifier_zoom = 4; }, "magnifier",
         set_text("a11y.magnifier", "Off")},
        {"pair 2", [](SettingsPrefs& p) { p.accessibility.switch_key_pair = SwitchKeyPair::Digits12; }, "switch-keys",
         set_text("a11y.switch_keys", "1 / 2")},
        {"pair 1", [](SettingsPrefs& p) { p.accessibility.switch_key_pair = SwitchKeyPair::F9F10; }, "switch-keys",
         set_text("a11y.switch_keys", "F9 / F10")},
        {"scan 1000", [](SettingsPrefs& p) { p.accessibility.switch_scan_ms = 1000; }, "switch-scan",
         set_text("a11y.switch_scan", "1 second")},
        {"scan 1500", [](SettingsPrefs& p) { p.accessibility.switch_scan_ms = 1500; }, "switch-scan",
         set_text("a11y.switch_scan", "Manual")},
        {"scan 3000", [](SettingsPrefs& p) { p.accessibility.switch_scan_ms = 3000; }, "switch-scan",
         set_text("a11y.switch_scan", "3 seconds")},
        {"rate 75", [](SettingsPrefs& p) { p.accessibility.screen_reader_rate = 75; }, "speech-rate",
         set_text("a11y.reader_rate", "Slow")},
        {"rate 76", [](SettingsPrefs& p) { p.accessibility.screen_reader_rate = 76; }, "speech-rate",
         set_text("a11y.reader_rate", "Default")},
        {"rate 160", [](SettingsPrefs& p) { p.accessibility.screen_reader_rate = 160; }, "speech-rate",
         set_text("a11y.reader_rate", "Fast")},
        {"rate 161", [](SettingsPrefs& p) { p.accessibility.screen_reader_rate = 161; }, "speech-rate",
         set_text("a11y.reader_rate", "Very fast")},
        {"voice", [](SettingsPrefs& p) { p.accessibility.screen_reader_voice = ScreenReaderVoice::EnglishGb; },
         "speech-voice", set_text("a11y.reader_voice", "English (UK)")},
    };
    const Document form;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh object for each row keeps one row's change from leaking into the next; the rows
        // that expect defaults depend on it.
        SettingsPrefs stored;
        c.change(stored);
        // The speech-rate and speech-voice rows need the speech engine, as their actions are
        // absent without it. No row uses the on-screen keyboard, so that flag stays off.
        const auto section = accessibility_section(stored, {.speech_engine = true});
        EXPECT_EQ(resolve_setting(action(section, c.verb)), c.payload);
    }

}

// A binding ties a control to an action by resource id and turns the control's value into JSON
// arguments. It follows the same tool flags as the section, so a control is not bound to an action
// that the section leaves out.
TEST(AccessibilityBindings, ControlsAreUnboundWhileTheirToolIsMissing)
{
    const AccessibilityTools none{};
    const AccessibilityTools all{.on_screen_keyboard = true, .speech_engine = true};
    auto sticky = accessibility_toggle_binding("sticky-keys", none);
    // A missing binding tests as false, so this has to stop the test before the binding is
    // dereferenced below.
    ASSERT_TRUE(sticky);
    EXPECT_EQ(sticky->resource_id, "settings.section:accessibility");
    // The argument names have to match what the actions read: "value" with a JSON boolean for a
    // toggle, "choice" with a string for a choice.
    EXPECT_EQ(sticky->arguments_for(true), R"({"value":true})");
    auto filter = accessibility_choice_binding("colour-filter", none);
    ASSERT_TRUE(filter);
    // The binding copies the text as it is and does not compare it with the action's list of
    // choices, where this filter is spelled "Grayscale".
    EXPECT_EQ(filter->arguments_for(std::string("Greyscale")), R"({"choice":"Greyscale"})");
    for (const char* verb : {"on-screen-keyboard", "screen-reader"}) {
        EXPECT_FALSE(accessibility_toggle_binding(verb, none)) << verb;
        EXPECT_TRUE(accessibility_toggle_binding(verb, all)) << verb;
    }
    for (const char* verb : {"speech-rate", "speech-voice"}) {
        EXPECT_FALSE(accessibility_choice_binding(verb, none)) << verb;
        EXPECT_TRUE(accessibility_choice_binding(verb, all)) << verb;
    }
}

// The first half uses an empty form and default preferences, the second a form and stored values
// that disagree, to show which of them each kind of action follows.
TEST(NotificationsSection, TogglesFollowTheCurrentValue)
{
    Document form;
    const auto fresh = notifications_section(form, SettingsPrefs{}, {});
    EXPECT_EQ(fresh.id, "settings.section:notifications");
    EXPECT_EQ(fresh.title, "Notifications");
    EXPECT_THAT(verbs(fresh), ElementsAre("dnd", "banners", "previews", "sounds", "lock_screen", "badges",
                                          "focus-enabled", "focus-start", "focus-end", "focus-days"));
    EXPECT_THAT(personal_test::labels(fresh),
                ElementsAre("Turn on Do Not Disturb", "Turn off notification banners", "Turn off message previews",
                            "Turn off notification sounds", "Turn on lock-screen notifications",
                            "Turn off notification badges", "Turn on scheduled quiet hours", "Set focus start time",
                            "Set focus end time", "Set focus days"));
    // Children come from the list of applications, which is empty here.
    EXPECT_TRUE(fresh.children.empty());
    struct Case {
        const char* verb;
        ActionArgs args;
        std::string payload;
    };
    // The defaults differ from switch to switch: Do Not Disturb, lock-screen notifications and
    // quiet hours start off and flip to true, while banners start on and flip to false. The focus
    // choices give the stored schedule unless a choice is passed, as with 06:00 in the last row.
    const Case cases[] = {
        {"dnd", ActionArgs(), set_bool("notifications.do_not_disturb", true)},
        {"banners", ActionArgs(), set_bool("notifications.show_banners", false)},
        {"lock_screen", ActionArgs(), set_bool("notifications.show_on_lock_screen", true)},
        {"focus-enabled", ActionArgs(), set_bool("notifications.focus.enabled", true)},
        {"focus-start", ActionArgs(), set_text("notifications.focus.start", "22:00")},
        {"focus-end", ActionArgs(), set_text("notifications.focus.end", "07:00")},
        {"focus-days", ActionArgs(), set_text("notifications.focus.days", "Every day")},
        {"focus-start", choice("06:00"), set_text("notifications.focus.start", "06:00")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.verb);
        EXPECT_EQ(resolve_setting(action(fresh, c.verb), c.args), c.payload);
    }
    EXPECT_EQ(personal_test::description(action(fresh, "focus-days")), "Choose a focus schedule value");
    EXPECT_THAT(action(fresh, "focus-end").params[0].choices,
                ElementsAre("18:00", "20:00", "22:00", "23:00", "00:00", "06:00", "07:00", "08:00", "09:00"));

    // The form's Do Not Disturb is the value its switch turns over, giving false. The form's 23:00
    // must not show up, since a choice without an argument asks for the stored start time.
    put(form, "notifications.do_not_disturb", true);
    put(form, "notifications.focus.start", std::string("23:00"));
    SettingsPrefs stored;
    stored.notifications.focus.enabled = true;
    // Times are stored as minutes since midnight: 20 * 60 is 1200, which reads back as 20:00.
    stored.notifications.focus.start_minute = 20 * 60;
    // 23:50 is no listed time; Monday and Tuesday no listed set of days.
    stored.notifications.focus.end_minute = 23 * 60 + 50;
    // The two lowest bits of the mask stand for Monday and Tuesday, so 0x03 is written out as
    // "Mon, Tue".
    stored.notifications.focus.weekdays = 0x03;
    const auto changed = notifications_section(form, stored, {});
    EXPECT_EQ(action(changed, "dnd").label, "Turn off Do Not Disturb");
    EXPECT_EQ(resolve_setting(action(changed, "dnd")), set_bool("notifications.do_not_disturb", false));
    EXPECT_EQ(action(changed, "focus-enabled").label, "Turn off scheduled quiet hours");
    EXPECT_EQ(resolve_setting(action(changed, "focus-start")), set_text("notifications.focus.start", "20:00"));
    // A stored time outside the list is written out in full and not moved to the nearest entry:
    // 1430 minutes is 23 hours and 50 minutes. Rounding it to 00:00 would change the user's
    // schedule just by asking for the current value.
    EXPECT_EQ(resolve_setting(action(changed, "focus-end")), set_text("notifications.focus.end", "23:50"));
    EXPECT_EQ(resolve_setting(action(changed, "focus-days")), set_text("notifications.focus.days", "Mon, Tue"));
}

TEST(NotificationsSection, OneChildPerApplication)
{
    SettingsPrefs stored;
    // Banners are off globally and the application's own entry sets just the mute, so its banner
    // toggle has to take over the global false and offer to turn them on. The mute is kept an hour
    // short of eight so that the time passing between this clock reading and the section's own
    // cannot push it over a step.
    stored.notifications.show_banners = false;
    // Seven hours of the mute are left: the eight-hour option covers them.
    stored.notifications.per_app["org.example.Mail"].muted_until =
        settings::areas::notifications::unix_now() + 7 * 3600;
    Document form;
    // The application id sits inside the key and has dots of its own, so the key cannot be split
    // at each dot to find the setting's name.
    put(form, "notifications.app.org.example.Mail.priority", true);
    put(form, "notifications.app.org.example.Mail.mute", std::string("For 1 hour"));
    const std::vector<NotificationApp> apps = {{"org.example.Mail", "Mail"}, {"bad id", "Odd"}};
    const auto section = notifications_section(form, stored, apps);
    EXPECT_THAT(child_ids(section),
                ElementsAre("settings.notification-app:org.example.Mail", "settings.notification-app:bad id"));
    const auto& mail = child(section, "settings.notification-app:org.example.Mail");
    EXPECT_EQ(mail.kind, "settings.notification-app");
    EXPECT_EQ(mail.title, "Mail");
    EXPECT_THAT(verbs(mail), ElementsAre("banners", "previews", "sounds", "badges", "priority", "priority-contacts", "mute"));
    EXPECT_THAT(personal_test::labels(mail),
                ElementsAre("Turn on notification banners", "Turn off message previews", "Turn off notification sounds",
                            "Turn off notification badges", "Turn off priority during focus",
                            "Turn on priority contacts during focus", "Mute notifications temporarily"));
    // The verb priority-contacts has a hyphen where its key has an underscore, so the checks below
    // spell out the key's ending instead of reusing the verb.
    const std::string prefix = "notifications.app.org.example.Mail.";
    EXPECT_EQ(resolve_setting(action(mail, "banners")), set_bool(prefix + "banners", true));
    EXPECT_EQ(resolve_setting(action(mail, "priority")), set_bool(prefix + "priority", false));
    EXPECT_EQ(resolve_setting(action(mail, "priority-contacts")), set_bool(prefix + "priority_contacts", true));
    const auto& mute = action(mail, "mute");
    EXPECT_EQ(personal_test::description(mute), "Not muted, For 1 hour, For 8 hours, For 24 hours");
    EXPECT_EQ(mute.params[0].label, "New setting value");
    EXPECT_THAT(mute.params[0].choices, ElementsAre("Not muted", "For 1 hour", "For 8 hours", "For 24 hours"));
    // The stored mute has seven hours left, more than one and no more than eight, hence "For 8
    // hours". The form's "For 1 hour" is passed over, as for the other choices.
    EXPECT_EQ(resolve_setting(mute), set_text(prefix + "mute", "For 8 hours"));
    EXPECT_EQ(resolve_setting(mute, choice("For 1 hour")), set_text(prefix + "mute", "For 1 hour"));

    // An id outside the key space still gets its child; applying refuses it.
    const auto& odd = child(section, "settings.notification-app:bad id");
    EXPECT_EQ(resolve_setting(action(odd, "mute")), set_text("notifications.app.bad id.mute", "Not muted"));

    // A stored rule of the app's own is the value its toggles turn over,
    // not the global one.
    stored.notifications.per_app["org.example.Mail"].sounds = false;
    // Both rules are the opposite of the global value, sounds being on by default and banners
    // switched off above. Had the toggles turned over the global values, both payloads below would
    // come out reversed.
    stored.notifications.per_app["org.example.Mail"].banners = true;
    // Held by value, since the section is a temporary that is gone after this statement and a
    // reference into it would dangle. The empty form keeps the earlier form values out of the
    // result.
    const auto ruled = child(notifications_section(Document{}, stored, apps), "settings.notification-app:org.example.Mail");
    EXPECT_EQ(resolve_setting(action(ruled, "sounds")), set_bool(prefix + "sounds", true));
    EXPECT_EQ(resolve_setting(action(ruled, "banners")), set_bool(prefix + "banners", false));
}

// Every change these sections offer lands in the setting key space with
// the kind its key takes, so "settings.action" applies it.
TEST(PersonalisationSections, EveryChangeIsInTheKeySpace)
{
    const Document form;
    const SettingsPrefs stored;
    // Both tools and one application are included so that the conditional actions and the
    // per-application ones are covered too.
    const std::vector<vesk_actions::Resource> sections = {
        appearance_section(form, stored),
        accessibility_section(stored, {.on_screen_keyboard = true, .speech_engine = true}),
        notifications_section(form, stored, {{"org.example.Mail", "Mail"}}),
    };
    std::size_t checked = 0;
    // The assertion inside ends this lambda and not the test: the remaining actions of that
    // resource are skipped, the other resources are still checked, and the count at the end falls
    // short as well.
    const auto check = [&](const vesk_actions::Resource& resource) {
        for (const auto& spec : resource.actions) {
            SCOPED_TRACE(resource.id + " " + spec.verb);
            // Both arguments are passed to each action, which reads the one it takes, so toggles
            // and choices share one call. The text "x" is in none of the lists of choices, so
            // acceptance here speaks for the key and the kind of value, not for the choice itself.
            auto change = vesk::json::decode<settings::actions::SettingsAction>(
                resolve_setting(spec, ActionArgs().with("choice", "x").with("value", true)));
            ASSERT_TRUE(change.has_value());
            // std::get throws if the payload decoded to another kind of change, which fails the
            // test.
            const auto& set = std::get<settings::actions::SettingsAction::SetSetting>(change->value);
            EXPECT_TRUE(settings::actions::accepts_setting(set.key, set.value)) << set.key;
            ++checked;
        }
    };
    for (const auto& section : sections) {
        check(section);
        for (const auto& c : section.children)
            check(c);
    }
    // The terms are the appearance, accessibility and notifications actions and those of the one
    // application, 41 in all. Without the count, a section that came back empty would pass
    // unnoticed; adding an action means raising its term.
    EXPECT_EQ(checked, 5u + 19u + 10u + 7u);
}

} // namespace
