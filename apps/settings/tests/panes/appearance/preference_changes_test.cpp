// Preference changes of the sections whose panes are built elsewhere,
// started from the action host while those panes are closed: each lands in
// its store or is refused with a sentence, never dropped.

#include "panes/shared/preference_fixture.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "settings_store/hardware/shortcuts.hpp"

namespace {

using preference_fixture::file_text;

// Each test drives one application through two doors: run() takes a section's slug, a verb and
// JSON arguments, while dispatch() takes a preference key and a tagged value such as
// {"Text":"GBP"} or {"Bool":true}. Both give back the answer as one sentence, and the tests then
// read the stores from disk, so an answer that claims more than was written fails.
class PreferenceChanges : public preference_fixture::PreferenceApp {};

// Rows and later dispatches act on the same stores without a reset, so the checks at the end see
// the sum of every accepted change and no trace of the refused ones.
TEST_F(PreferenceChanges, EverySectionStoresItsChangeOrRefusesIt)
{
    struct Case {
        const char* slug;
        const char* verb;
        const char* args;
        const char* answer;
    };
    // The order of rows matters: `lock` is refused Super+K only because the `search` row before it
    // has just taken that chord. With empty arguments a switch flips, so `dnd` goes on and
    // `spell-checking` goes off.
    const Case cases[] = {
        {"region_formats", "currency", R"({"choice":"EUR"})", "completed: Currency set to EUR."},
        // A request without a choice asks for the value in force: nothing
        // changes, and the answer says so.
        {"region_formats", "date", "{}", "completed: Date format is already ISO (2023-03-15)."},
        {"region_formats", "time", R"x({"choice":"12-hour (2:05 PM)"})x",
         "completed: Time format set to 12-hour (2:05 PM)."},
        {"notifications", "dnd", "{}", "completed: Do Not Disturb turned on."},
        {"notifications", "focus-start", R"({"choice":"23:00"})", "completed: Quiet hours now start at 23:00."},
        {"notifications", "focus-days", R"({"choice":"Weekdays"})", "completed: Quiet hours now apply on weekdays."},
        {"keyboard_shortcuts", "vim-mode", "{}", "completed: Vim navigation (H J K L) turned on."},
        {"keyboard_shortcuts", "search", R"({"choice":"Super+K"})", "completed: Open search shortcut set to Super+K."},
        {"keyboard_shortcuts", "lock", R"({"choice":"Super+K"})",
         "failed: Super+K is already used by Open search"},
        // The other shortcut by the name the pane gives it, never its id.
        {"keyboard_shortcuts", "next-tab", R"({"choice":"Super+S"})",
         "failed: Super+S is already used by Quick Settings"},
        {"keyboard_shortcuts", "help", R"({"choice":"banana"})", "failed: \"banana\" is not a key chord"},
        {"keyboard_shortcuts", "overview", "{}", "refused: invalid arguments: the argument `choice` is missing"},
        {"mouse_keyboard", "spell-checking", "{}", "completed: Check spelling while typing turned off."},
    };
    // EXPECT lets the remaining rows run after a mismatch, and the slug and verb tell which row
    // failed.
    for (const auto& c : cases)
        EXPECT_EQ(run(c.slug, c.verb, c.args), c.answer) << c.slug << " " << c.verb;
    // Texts the catalogue does not offer, sent as the change itself.
    EXPECT_EQ(dispatch("region.currency", R"({"Text":"XYZ"})"),
              "failed: the currency “XYZ” is not offered; choose USD, EUR, GBP, JPY, CHF, CAD, AUD, CNY or INR");
    EXPECT_EQ(dispatch("notifications.focus.end", R"({"Text":"25:00"})"),
              "failed: “25:00” is not a time of day; write it as hours and minutes, like 22:00");
    // The application id has dots of its own: the key has to be split into the id org.example.Mail
    // and the last part, `mute`, which the lookups in per_app below confirm.
    EXPECT_EQ(dispatch("notifications.app.org.example.Mail.mute", R"({"Text":"For 1 hour"})"),
              "completed: Mail muted for 1 hour.");
    EXPECT_EQ(dispatch("notifications.app.org.example.Mail.banners", R"({"Bool":false})"),
              "completed: Allow banners for Mail turned off.");
    EXPECT_EQ(dispatch("default_apps.ext.pdf", R"({"Text":"Nothing — org.example.Nothing"})"),
              "failed: no installed application opens .pdf files");

    const auto locale = settings::prefs::load_locale_at(settings_file());
    EXPECT_EQ(locale.currency, settings::prefs::Currency::Eur);
    EXPECT_EQ(locale.time_format, settings::prefs::HourCycle::H12);
    const auto notifications = stored().notifications;
    EXPECT_TRUE(notifications.do_not_disturb);
    // Times of day are kept as minutes since midnight: 23:00 is 23 * 60 = 1380.
    EXPECT_EQ(notifications.focus.start_minute, 23 * 60);
    // One bit for each day: 0x1f is binary 11111, the five working days, with both weekend bits
    // clear.
    EXPECT_EQ(notifications.focus.weekdays, 0x1f);
    // The refused 25:00 must leave the end where it was, at 07:00, or 420 minutes.
    EXPECT_EQ(notifications.focus.end_minute, 7 * 60);
    // Stops the test here when the entry is missing, since at() below needs it to exist.
    ASSERT_TRUE(notifications.per_app.contains("org.example.Mail"));
    EXPECT_EQ(notifications.per_app.at("org.example.Mail").banners, false);
    // Only the presence of an end to the mute is checked, not its moment.
    EXPECT_TRUE(notifications.per_app.at("org.example.Mail").muted_until.has_value());

    using namespace settings_store::hardware;
    auto shortcuts = ShortcutConfig::load_at(config() / "shortcuts.json");
    ASSERT_TRUE(shortcuts.has_value());
    // Chord 0 is the one the `search` row set.
    EXPECT_EQ(shortcuts->chord(0)->display(), "Super+K");
    // Vim navigation is changed through the keyboard shortcuts section but kept in a file apart
    // from the chords.
    EXPECT_TRUE(DesktopControlsConfig::load_at(config() / "desktop-controls.json")->vim_navigation);
    // Read as plain JSON, so the member's place in the file is checked too. A missing member would
    // come back as null, which is not equal to false, and the test would fail.
    auto document = nlohmann::ordered_json::parse(file_text(settings_file()));
    EXPECT_EQ(document["text_assistance"]["check_spelling"], false);
}

// A text that names nothing offered is refused with the choices the pane
// offers, and the file is left as it is; one that names an offered value in
// other words is taken as that value.
TEST_F(PreferenceChanges, TextsNothingOffersAreRefusedWithTheChoicesOffered)
{
    // An accepted change first, so that settings.json has content the refusals below could damage.
    ASSERT_EQ(dispatch("notifications.do_not_disturb", R"({"Bool":true})"), "completed: Do Not Disturb turned on.");
    const std::string before = file_text(settings_file());
    struct Case {
        const char* key;
        const char* text;
        const char* answer;
    };
    // Each answer is compared whole, which fixes the wording and order of the choices. Friday is a
    // real day and still refused, because only the offered values count.
    const Case refused[] = {
        {"region.date_format", "Someday",
         "failed: the date format “Someday” is not offered; choose ISO (2023-03-15), US (03/15/2023), European "
         "(15/03/2023) or Long (15 Mar 2023)"},
        {"region.time_format", "Decimal",
         "failed: the time format “Decimal” is not offered; choose 24-hour (14:05) or 12-hour (2:05 PM)"},
        {"region.measurement", "Cubits",
         "failed: the measurement system “Cubits” is not offered; choose Metric (°C, km, kg) or Imperial (°F, mi, "
         "lb)"},
        {"region.number_style", "1 234 567,89",
         "failed: the number format “1 234 567,89” is not offered; choose 1,234,567.89 or 1.234.567,89"},
        {"region.first_day", "Friday",
         "failed: the first day of the week “Friday” is not offered; choose Monday, Sunday or Saturday"},
        {"notifications.focus.days", "Mondays",
         "failed: the focus days “Mondays” are not offered; choose Every day, Weekdays or Weekends"},
        {"notifications.app.org.example.Mail.mute", "Forever",
         "failed: “Forever” is not offered; choose Not muted, For 1 hour, For 8 hours or For 24 hours"},
    };
    // Doubled braces come out as single ones and the inner pair takes the text: Friday gives
    // {"Text":"Friday"}. The text is not escaped, so a row must not contain a quotation mark or a
    // backslash.
    for (const auto& c : refused)
        EXPECT_EQ(dispatch(c.key, fmt::format(R"({{"Text":"{}"}})", c.text)), c.answer) << c.key;
    // Compared once after all rows, byte for byte, so even a rewrite with equal values but another
    // layout would fail.
    EXPECT_EQ(file_text(settings_file()), before);

    // Letter case does not matter: chf is taken as CHF.
    EXPECT_EQ(dispatch("region.currency", R"({"Text":"chf"})"), "completed: Currency set to CHF.");
    // The short name ISO stands for the full choice, which is already in force, so nothing
    // changes.
    EXPECT_EQ(dispatch("region.date_format", R"({"Text":"ISO"})"),
              "completed: Date format is already ISO (2023-03-15).");
    EXPECT_EQ(settings::prefs::load_locale_at(settings_file()).currency, settings::prefs::Currency::Chf);
}

// Both stores are spoiled before the first request, then each is asked for a change and compared
// with what was written.
TEST_F(PreferenceChanges, AStoreThatDoesNotReadIsLeftAsItIs)
{
    // An output stream does not create missing directories; without this the write below would
    // fail silently and leave no file to refuse.
    std::filesystem::create_directories(config());
    // The temporary stream is closed at the end of the statement, so the text is on disk before
    // anything reads it.
    std::ofstream(config() / "shortcuts.json") << "{ not json";
    // Unlike the shortcuts file this is well-formed JSON; only the values do not fit, an unknown
    // currency and an array holding a number. Each answer below must name its own section.
    write_settings(R"({"locale":{"currency":"Doubloon"},"text_assistance":[1]})");
    const std::string settings_before = file_text(settings_file());
    // The catalogue offers no change of shortcuts that do not read; one
    // another component sends all the same is refused in words.
    EXPECT_TRUE(run("keyboard_shortcuts", "search", R"({"choice":"Super+K"})").starts_with("refused: "));
    EXPECT_TRUE(dispatch("shortcuts.search", R"({"Text":"Super+K"})")
                    .starts_with("failed: the stored keyboard shortcuts could not be read"));
    EXPECT_TRUE(run("region_formats", "currency", R"({"choice":"EUR"})")
                    .starts_with("failed: settings.json holds “locale” as a value Settings cannot read"));
    EXPECT_TRUE(run("mouse_keyboard", "auto-correct", "{}")
                    .starts_with("failed: settings.json holds “text_assistance” as a value Settings cannot read"));
    EXPECT_EQ(file_text(config() / "shortcuts.json"), "{ not json");
    EXPECT_EQ(file_text(settings_file()), settings_before);
}

} // namespace
