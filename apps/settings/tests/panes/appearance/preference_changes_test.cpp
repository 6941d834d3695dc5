// Preference changes of the sections whose panes are built elsewhere,
// started from the action host while those panes are closed: each lands in
// its store or is refused with a sentence, never dropped.

#include "panes/shared/preference_fixture.hpp"

#include <nlohmann/json.hpp>

#include "settings_store/hardware/shortcuts.hpp"

namespace {

using preference_fixture::file_text;

class PreferenceChanges : public preference_fixture::PreferenceApp {};

TEST_F(PreferenceChanges, EverySectionStoresItsChangeOrRefusesIt)
{
    struct Case {
        const char* slug;
        const char* verb;
        const char* args;
        const char* answer;
    };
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
    for (const auto& c : cases)
        EXPECT_EQ(run(c.slug, c.verb, c.args), c.answer) << c.slug << " " << c.verb;
    // Texts the catalogue does not offer, sent as the change itself.
    EXPECT_EQ(dispatch("region.currency", R"({"Text":"XYZ"})"),
              "failed: the currency “XYZ” is not offered; choose USD, EUR, GBP, JPY, CHF, CAD, AUD, CNY or INR");
    EXPECT_EQ(dispatch("notifications.focus.end", R"({"Text":"25:00"})"),
              "failed: “25:00” is not a time of day; write it as hours and minutes, like 22:00");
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
    EXPECT_EQ(notifications.focus.start_minute, 23 * 60);
    EXPECT_EQ(notifications.focus.weekdays, 0x1f);
    EXPECT_EQ(notifications.focus.end_minute, 7 * 60);
    ASSERT_TRUE(notifications.per_app.contains("org.example.Mail"));
    EXPECT_EQ(notifications.per_app.at("org.example.Mail").banners, false);
    EXPECT_TRUE(notifications.per_app.at("org.example.Mail").muted_until.has_value());

    using namespace settings_store::hardware;
    auto shortcuts = ShortcutConfig::load_at(config() / "shortcuts.json");
    ASSERT_TRUE(shortcuts.has_value());
    EXPECT_EQ(shortcuts->chord(0)->display(), "Super+K");
    EXPECT_TRUE(DesktopControlsConfig::load_at(config() / "desktop-controls.json")->vim_navigation);
    auto document = nlohmann::ordered_json::parse(file_text(settings_file()));
    EXPECT_EQ(document["text_assistance"]["check_spelling"], false);
}

TEST_F(PreferenceChanges, AStoreThatDoesNotReadIsLeftAsItIs)
{
    std::filesystem::create_directories(config());
    std::ofstream(config() / "shortcuts.json") << "{ not json";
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
