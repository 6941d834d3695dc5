// The Notifications pane inside the real application, over the seed
// machine's desktop entries: what opening it stores (nothing), the global
// choices that apps without their own rule keep following, the schedule as
// stored, an unreadable section, the changes made from the pane and through
// the action host, and what a fresh pane reads back.

#include <gtest/gtest.h>

#include "form/form.hpp"
#include "areas/installed_apps/app_names.hpp"
#include "areas/notifications/notification_apps.hpp"
#include "areas/notifications/notification_options.hpp"
#include "panes/notifications/notifications_pane.hpp"
#include "panes/shared/personal_fixture.hpp"
#include "vesk_ui/widgets/text.hpp"
#include "vesk_ui/widgets/toggle.hpp"

namespace {

using settings::panes::NotificationsPane;
using Rule = settings_store::notification_policy::AppNotificationRule;
namespace nt = settings::areas::notifications;

constexpr std::string_view mail = "so.vesk.Mail";

class NotificationsApp : public personal_fixture::PersonalApp {
protected:
    NotificationsPane& pane() { return PersonalApp::pane<NotificationsPane>("NotificationsPane"); }
    std::optional<bool> form_bool(std::string_view key)
    {
        return settings::form::read_bool(pane().form(), collab_doc::ROOT, key);
    }
    std::optional<std::string> form_text(std::string_view key)
    {
        return settings::form::read_text(pane().form(), collab_doc::ROOT, key);
    }
    bool toggle_on(std::string_view id) { return dynamic_cast<vesk_ui::Toggle*>(app->find_by_id(id))->value(); }
    // From the keyboard: the per-app toggles lie below the fold.
    void click(std::string_view id)
    {
        auto* toggle = app->find_by_id(id);
        ASSERT_NE(toggle, nullptr) << id;
        ASSERT_TRUE(app->runtime().focus(toggle)) << id;
        app->press_key(vesk_ui::Key::Space);
        settle();
    }
    // An application's rules lie folded under its row: its button unfolds
    // them, from the keyboard too.
    void unfold(std::string_view app_id)
    {
        const std::string id = "notifications.rules." + std::string(app_id);
        auto* button = app->find_by_id(id);
        ASSERT_NE(button, nullptr) << id;
        // A pause, as a person's: a key press right after another one on a
        // control shown since is taken for its double.
        app->advance(std::chrono::seconds(1));
        ASSERT_TRUE(app->runtime().focus(button)) << id;
        app->press_key(vesk_ui::Key::Space);
        app->run_until_settled(20);
        ASSERT_NE(app->find_by_id(app_key(app_id, "banners")), nullptr) << id << " unfolded nothing";
    }
    static std::string app_key(std::string_view app_id, std::string_view field)
    {
        return "notifications.app." + std::string(app_id) + "." + std::string(field);
    }
    void reopen()
    {
        open("appearance");
        open("notifications");
    }
};

TEST_F(NotificationsApp, OpeningStoresNothingAndAppsFollowTheGlobalChoices)
{
    open("notifications");
    EXPECT_FALSE(std::filesystem::exists(settings_file()));
    EXPECT_EQ(pane().saves(), 0u);
    // The seed's packages with a window and its desktop entries, each once,
    // by name; the background indexer is not among them.
    std::vector<std::string> names;
    for (const auto& entry : pane().apps())
        names.push_back(entry.name);
    EXPECT_EQ(names, (std::vector<std::string>{"Calendar", "Files", "Firefox", "Mail", "Music", "On-screen Keyboard",
                                               "Photos", "Quill Mail", "Text Editor", "Waypoint Browser", "Web"}));
    EXPECT_EQ(form_bool("notifications.app.so.vesk.Mail.banners"), true);
    // Each application is named as a person knows it; its verified identity
    // is the tooltip and the accessible description of that name.
    bool named = false;
    for (auto* widget : app->find_by_type("Text")) {
        const auto& shown = dynamic_cast<vesk_ui::Text&>(*widget);
        EXPECT_NE(shown.text, mail) << "the identifier is shown where a name exists";
        if (shown.text == "Mail" && shown.detail == std::optional<std::string>(mail)) {
            named = true;
            EXPECT_EQ(shown.tooltip(), std::optional<std::string>(mail));
            EXPECT_EQ(shown.accessibility()->description, mail);
        }
    }
    EXPECT_TRUE(named);

    // Each application is one row until its rules are unfolded.
    EXPECT_EQ(app->find_by_id("notifications.app.so.vesk.Mail.banners"), nullptr);
    ASSERT_NO_FATAL_FAILURE(unfold(mail));
    EXPECT_EQ(app->find_by_id("notifications.app.so.vesk.Photos.banners"), nullptr);

    // Banners off for everyone: the apps without a rule of their own follow,
    // and no rule is written for them.
    click("notifications.banners");
    EXPECT_FALSE(stored().notifications.show_banners);
    EXPECT_TRUE(stored().notifications.per_app.empty());
    EXPECT_EQ(form_bool("notifications.app.so.vesk.Mail.banners"), false);
    EXPECT_FALSE(toggle_on("notifications.app.so.vesk.Mail.banners"));
    EXPECT_TRUE(shows("To history, without a banner"));
    EXPECT_TRUE(shows("Banners off"));

    // Mail alone keeps its banners; the others still follow the global
    // choice when it comes back on.
    click("notifications.app.so.vesk.Mail.banners");
    ASSERT_EQ(stored().notifications.per_app.size(), 1u);
    EXPECT_EQ(stored().notifications.per_app.at(std::string(mail)).banners, true);
    EXPECT_EQ(stored().notifications.per_app.at(std::string(mail)).sounds, std::nullopt);
    click("notifications.banners");
    click("notifications.banners");
    EXPECT_FALSE(stored().notifications.show_banners);
    EXPECT_EQ(form_bool("notifications.app.so.vesk.Photos.banners"), false);
    EXPECT_EQ(form_bool("notifications.app.so.vesk.Mail.banners"), true);
    EXPECT_EQ(stored().notifications.per_app.size(), 1u);
}

TEST_F(NotificationsApp, AScheduleTheListsDoNotNameStaysAsStored)
{
    const std::string text =
        R"({"notifications":{"focus":{"enabled":true,"start_minute":1430,"end_minute":415,"weekdays":3}}})";
    write_settings(text);
    open("notifications");
    EXPECT_EQ(personal_fixture::file_text(settings_file()), text);
    EXPECT_EQ(pane().prefs().focus.start_minute, 1430);
    EXPECT_EQ(pane().prefs().focus.weekdays, 0x03);
    EXPECT_EQ(form_text("notifications.focus.start"), "23:50");
    EXPECT_EQ(form_text("notifications.focus.end"), "06:55");
    EXPECT_EQ(form_text("notifications.focus.days"), "Mon, Tue");
    EXPECT_TRUE(shows("Mon, Tue"));

    // Choosing the days changes the days only.
    choose(dropdown_labelled("Quiet hours on"), "Weekdays");
    EXPECT_EQ(stored().notifications.focus.weekdays, 0x1f);
    EXPECT_EQ(stored().notifications.focus.start_minute, 1430);
    EXPECT_EQ(stored().notifications.focus.end_minute, 415);
    const auto saves = pane().saves();
    app->run_until_settled(20);
    EXPECT_EQ(pane().saves(), saves);
}

TEST_F(NotificationsApp, AnUnreadableSectionIsKeptAndTheUserIsTold)
{
    const std::string text = R"({"notifications":{"show_banners":"yes"},"appearance":{"theme":"Nord"}})";
    write_settings(text);
    open("notifications");
    EXPECT_TRUE(shows("Your saved notification settings could not be read"));
    EXPECT_EQ(personal_fixture::file_text(settings_file()), text);
    // Another pane's change keeps the section's stored text as well.
    EXPECT_EQ(run("settings.section:region_formats", "currency", R"({"choice":"EUR"})").rfind("completed", 0), 0u);
    EXPECT_NE(personal_fixture::file_text(settings_file()).find("\"yes\""), std::string::npos)
        << personal_fixture::file_text(settings_file());
    // A change of the section from outside is refused, not stored over it.
    EXPECT_EQ(dispatch("notifications.do_not_disturb", "{\"Bool\":true}")
                  .rfind("failed: settings.json holds “notifications” as a value Settings cannot read", 0),
              0u);
    EXPECT_NE(personal_fixture::file_text(settings_file()).find("\"yes\""), std::string::npos)
        << personal_fixture::file_text(settings_file());
}

TEST_F(NotificationsApp, ChangesFromThePaneAndTheHostSurviveAFreshStart)
{
    open("notifications");
    // From the pane: quiet hours 20:00 to 06:00 on weekends, Do Not
    // Disturb, and a rule for Mail.
    click("notifications.focus.enabled");
    choose(dropdown_labelled("Quiet hours from"), "20:00");
    choose(dropdown_labelled("Quiet hours until"), "06:00");
    choose(dropdown_labelled("Quiet hours on"), "Weekends");
    click("notifications.dnd");
    ASSERT_NO_FATAL_FAILURE(unfold(mail));
    click("notifications.app.so.vesk.Mail.sounds");
    click("notifications.app.so.vesk.Mail.priority");
    const auto before = nt::unix_now();
    choose(dropdown_labelled("Mute Mail temporarily"), "For 8 hours");
    const auto after = nt::unix_now();

    auto stored_prefs = stored().notifications;
    EXPECT_TRUE(stored_prefs.do_not_disturb);
    EXPECT_EQ(stored_prefs.focus.enabled, true);
    EXPECT_EQ(stored_prefs.focus.start_minute, 1200);
    EXPECT_EQ(stored_prefs.focus.end_minute, 360);
    EXPECT_EQ(stored_prefs.focus.weekdays, 0x60);
    const Rule& rule = stored_prefs.per_app.at(std::string(mail));
    EXPECT_EQ(rule.sounds, false);
    EXPECT_EQ(rule.banners, std::nullopt);
    EXPECT_TRUE(rule.priority);
    ASSERT_TRUE(rule.muted_until);
    EXPECT_GE(*rule.muted_until, before + 28800);
    EXPECT_LE(*rule.muted_until, after + 28800);
    EXPECT_TRUE(shows("Silenced"));

    // Through the action host, with the pane open and then closed: the
    // catalogue's item for Calendar and the section's own actions.
    const auto badges = run("settings.notification-app:so.vesk.Calendar", "badges");
    EXPECT_EQ(badges.rfind("completed", 0), 0u) << badges;
    EXPECT_EQ(form_bool("notifications.app.so.vesk.Calendar.badges"), false);
    open("appearance");
    EXPECT_EQ(run("settings.section:notifications", "focus-end", R"({"choice":"08:00"})").rfind("completed", 0), 0u);
    EXPECT_EQ(run("settings.notification-app:so.vesk.Calendar", "priority-contacts")
                  .rfind("completed", 0),
              0u);
    EXPECT_EQ(dispatch("notifications.focus.start", R"({"Text":"21:15"})").rfind("completed", 0), 0u);

    open("notifications");
    const auto& fresh = pane().prefs();
    EXPECT_TRUE(fresh.do_not_disturb);
    EXPECT_EQ(fresh.focus.start_minute, 21 * 60 + 15);
    EXPECT_EQ(fresh.focus.end_minute, 480);
    EXPECT_EQ(fresh.focus.weekdays, 0x60);
    EXPECT_EQ(fresh.per_app.at(std::string(mail)), rule);
    EXPECT_EQ(fresh.per_app.at("so.vesk.Calendar").badges, false);
    EXPECT_TRUE(fresh.per_app.at("so.vesk.Calendar").priority_contacts);
    EXPECT_EQ(fresh.per_app.size(), 2u);
    EXPECT_EQ(form_text("notifications.focus.start"), "21:15");
    EXPECT_EQ(form_text("notifications.app.so.vesk.Mail.mute"), "For 8 hours");
    EXPECT_TRUE(shows("Banners with their contents \u00b7 muted for 8 hours"));
    ASSERT_NO_FATAL_FAILURE(unfold(mail));
    ASSERT_NO_FATAL_FAILURE(unfold("so.vesk.Calendar"));
    EXPECT_FALSE(toggle_on("notifications.app.so.vesk.Mail.sounds"));
    EXPECT_TRUE(toggle_on("notifications.app.so.vesk.Calendar.priority_contacts"));
    EXPECT_EQ(pane().saves(), 0u);
}

// Another program turns Do Not Disturb on while another page is shown: the
// page opened next shows it, from the window's reading of the changed file
// beside the interface thread (a reading on that thread ends the test).
TEST_F(NotificationsApp, APageOpenedAfterAnotherProgramsChangeShowsIt)
{
    open("appearance");
    write_settings(R"({"version":1,"notifications":{"do_not_disturb":true}})");
    open("notifications");
    EXPECT_TRUE(toggle_on("notifications.dnd"));
    EXPECT_EQ(pane().prefs().do_not_disturb, true);
}

TEST_F(NotificationsApp, ARuleStoredWhileThePaneIsOpenIsKeptByItsNextSave)
{
    open("notifications");
    // Equal to the global value the pane shows, so the pane's form does
    // not change; the stored rule must survive the pane's next save.
    EXPECT_EQ(dispatch("notifications.app.so.vesk.Music.banners", "{\"Bool\":true}").rfind("completed", 0), 0u);
    click("notifications.lock_screen");
    EXPECT_TRUE(stored().notifications.show_on_lock_screen);
    EXPECT_EQ(stored().notifications.per_app.at("so.vesk.Music").banners, true);
}

TEST_F(NotificationsApp, AFailedSaveIsShownAndTheValueInForceShownAgain)
{
    // The configuration folder is a file: nothing can be written in it.
    std::filesystem::create_directories(config().parent_path());
    std::ofstream(config()) << "";
    open("notifications");
    click("notifications.dnd");
    // Nothing was stored, so nothing shows as made.
    EXPECT_FALSE(pane().prefs().do_not_disturb);
    EXPECT_EQ(settings::form::read_bool(pane().form(), collab_doc::ROOT, "notifications.do_not_disturb.edit"), false);
    EXPECT_TRUE(shows("Your notification settings could not be saved"));
}

TEST_F(NotificationsApp, BadInputIsRefusedAndChangesNothing)
{
    open("notifications");
    struct Case {
        std::string_view key;
        std::string_view value;
        std::string_view error;
    };
    const Case cases[] = {
        {"notifications.focus.days", R"({"Text":"Fortnightly"})", "failed: the focus days"},
        {"notifications.focus.start", R"({"Text":"25:00"})", "failed: \u201c25:00\u201d is not a time of day"},
        {"notifications.app.so.vesk.Mail.mute", R"({"Text":"For a week"})", "failed: \u201cFor a week\u201d"},
        {"notifications.app.so vesk.banners", "{\"Bool\":true}", "failed: settings target is stale"},
        {"notifications.show_banners", R"({"Text":"off"})", "failed: settings target is stale"},
        {"notifications.app.so.vesk.Mail.colour", "{\"Bool\":true}", "failed: settings target is stale"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(dispatch(c.key, c.value).rfind(c.error, 0), 0u) << c.key << ": " << dispatch(c.key, c.value);
    EXPECT_EQ(run("settings.section:notifications", "focus-days", R"({"choice":"Fortnightly"})").rfind("refused", 0), 0u);
    EXPECT_FALSE(std::filesystem::exists(settings_file()));
    EXPECT_EQ(pane().prefs(), settings::prefs::NotificationPrefs{});
    EXPECT_EQ(pane().saves(), 0u);
}

TEST_F(NotificationsApp, EveryControlHasAReadableName)
{
    open("notifications");
    EXPECT_NE(app->accessibility_json().find("\"Rules for Mail\""), std::string::npos);
    ASSERT_NO_FATAL_FAILURE(unfold(mail));
    const auto tree = app->accessibility_json();
    for (std::string_view name : {"Fewer rules for Mail", "Do Not Disturb", "Scheduled quiet hours", "Quiet hours from", "Quiet hours until",
                                  "Quiet hours on", "Show banners", "Show message previews", "Show on lock screen",
                                  "Play sounds", "Show notification badges", "Allow banners for Mail",
                                  "Priority contacts for Mail", "Mute Mail temporarily"})
        EXPECT_NE(tree.find("\"" + std::string(name) + "\""), std::string::npos) << name;
}

TEST(NotificationOptions, LabelsOfStoredValues)
{
    const std::int64_t now = 1'000'000;
    struct Mute {
        std::optional<std::int64_t> until;
        std::string_view label;
    };
    for (auto [until, label] : {Mute{std::nullopt, "Not muted"}, Mute{now - 1, "Not muted"}, Mute{now, "Not muted"},
                                Mute{now + 3600, "For 1 hour"}, Mute{now + 5 * 3600, "For 8 hours"},
                                Mute{now + 28800, "For 8 hours"}, Mute{now + 28801, "For 24 hours"}})
        EXPECT_EQ(nt::mute_label(until, now), label) << until.value_or(-1);

    struct Time {
        std::uint32_t minute;
        std::string_view label;
        std::string_view shown;
    };
    for (auto [minute, label, shown] : {Time{1430, "23:00", "23:50"}, Time{1500, "23:00", "23:00"},
                                        Time{1200, "20:00", "20:00"}, Time{1140, "18:00", "19:00"},
                                        Time{0, "00:00", "00:00"}, Time{390, "06:00", "06:30"}}) {
        EXPECT_EQ(nt::focus_time_label(minute), label) << minute;
        EXPECT_EQ(nt::focus_time_text(static_cast<std::uint16_t>(minute)), shown) << minute;
    }
    EXPECT_EQ(nt::parse_clock_minute("23:59"), 1439);
    for (std::string_view bad : {"24:00", "7:00", "07:60", "07-00", "07:00 "})
        EXPECT_FALSE(nt::parse_clock_minute(bad)) << bad;

    EXPECT_EQ(nt::focus_days_label(0x1f), "Weekdays");
    EXPECT_EQ(nt::focus_days_label(0x03), "Every day");
    EXPECT_EQ(nt::focus_days_text(0x03), "Mon, Tue");
    EXPECT_EQ(nt::focus_days_text(0x60), "Weekends");
    EXPECT_EQ(nt::focus_days_text(0x41), "Mon, Sun");
}

TEST(NotificationApps, PackagesThenEntriesThenRulesEachOnceByName)
{
    auto package = [](std::string id, std::string name) {
        return settings::areas::installed_apps::GuiApp{std::move(id), std::move(name), {}};
    };
    const std::vector<settings::areas::installed_apps::GuiApp> packages = {package("org.example.Chat", "Chat"),
                                                                           package("org.example.zeta", "Notes")};
    const std::vector<desktop_entry::Entry> entries = {
        {std::nullopt, "org.example.Chat", "Chat (desktop file)"},
        {std::string("com.example.Flat"), "com.example.Flat.desktop-id", "Notes"},
        {std::nullopt, "has space", "Broken"},
        {std::nullopt, "org.example.lower", "abc"},
    };
    const std::vector<std::string> rules = {"org.example.alpha", std::string(161, 'a'), "bad id"};
    const auto apps = nt::gather_apps(packages, entries, rules);
    std::vector<std::pair<std::string, std::string>> listed;
    for (const auto& app : apps)
        listed.emplace_back(app.id, app.name);
    // Byte order: a lower-case name after every upper-case one.
    EXPECT_EQ(listed, (std::vector<std::pair<std::string, std::string>>{{"org.example.alpha", "Alpha"},
                                                                        {"org.example.Chat", "Chat"},
                                                                        {"com.example.Flat", "Notes"},
                                                                        {"org.example.zeta", "Notes"},
                                                                        {"org.example.lower", "abc"}}));
}

TEST(AppNames, TheNameAPersonKnowsForAnIdentifier)
{
    auto package = [](std::string id, std::string name) {
        return settings::areas::installed_apps::GuiApp{std::move(id), std::move(name), {}};
    };
    const settings::areas::installed_apps::AppNames names(
        {package("so.vesk.Mail", "Mail")},
        {{std::nullopt, "so.vesk.Mail", "Mail (desktop file)"},
         {std::nullopt, "so.vesk.Photos", "Photos"},
         {std::string("org.example.Flat"), "org.example.Flat.desktop-id", "Flat Notes"},
         {std::nullopt, "org.example.Twin", "Twin"},
         {std::nullopt, "org.example.twin", "Another Twin"}});
    struct Case {
        std::string_view id;
        std::optional<std::string> name;
    };
    const Case cases[] = {
        {"so.vesk.Mail", "Mail"},                 // the package's name comes first
        {"so.vesk.Photos", "Photos"},             // a desktop entry's
        {"so.vesk.photos", "Photos"},             // the one id that differs in case alone
        {"org.example.Flat", "Flat Notes"},       // by the sandbox's id
        {"org.example.Flat.desktop-id", "Flat Notes"},
        {"org.example.Twin", "Twin"},             // exact ids stay apart
        {"ORG.EXAMPLE.TWIN", std::nullopt},       // either twin could be meant
        {"org.example.Unknown", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [id, name] : cases)
        EXPECT_EQ(names.name_of(id), name) << id;
}

// VESK_SETTINGS_PICTURES=docs writes docs/panes/notifications.png, -dark.png
// and -2x.png.
TEST(NotificationsPicture, Page) { personal_fixture::write_pictures(settings::sections::notifications, "notifications"); }

} // namespace
