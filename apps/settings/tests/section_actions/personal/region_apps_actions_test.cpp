/*
 * Checks the region, keyboard shortcut and default application pages, plus two pages that have
 * only an identity. Their actions resolve to a change of one setting, a key with a text or boolean
 * value, and a missing choice is filled in from the current state where there is one. Besides
 * comparing payloads, the tests decode some of them and apply them to an empty document, which
 * ties the keys and values built here to what the settings code accepts.
 */
#include "section_actions/personal/region_apps_actions.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "actions/settings_action.hpp"
#include "base/json/codec.hpp"
#include "catalogue/preference_action.hpp"
#include "collab_doc/document.hpp"
#include "test_support.hpp"

namespace {

using namespace settings::section_actions::personal;
using collab_doc::Document;
using desktop_policy::AppCandidate;
using desktop_policy::ResourceKind;
using personal_test::action;
using personal_test::child;
using personal_test::child_ids;
using personal_test::choice;
using personal_test::resolve_setting;
using personal_test::set_bool;
using personal_test::set_text;
using personal_test::verbs;
using testing::ElementsAre;
using vesk_actions::ActionArgs;

// Applies the change an action resolves to, as "settings.action" would.
bool applies(const vesk_actions::ActionSpec& spec, const ActionArgs& args = {})
{
    auto action = vesk::json::decode<settings::actions::SettingsAction>(spec.resolve(args).payload);
    // A payload that does not decode is recorded as a failure here without ending the function, so
    // the return below tests the result again before dereferencing it.
    EXPECT_TRUE(action.has_value());
    // A new document for each call, so no earlier setting can affect the outcome.
    Document doc;
    return action && settings::actions::apply_setting(*action, doc).has_value();
}

// Each region action can be resolved without a choice and then repeats the value already in force,
// taken from the Locale the section was built from. Applying it unchanged does not alter the
// setting.
TEST(RegionSection, ChoicesThatAskForTheValueInForceWithoutOne)
{
    const auto section = region_section(settings::prefs::Locale{});
    EXPECT_EQ(section.id, "settings.section:region_formats");
    EXPECT_EQ(section.kind, "settings.section");
    EXPECT_EQ(section.title, "Region & Formats");
    EXPECT_THAT(verbs(section), ElementsAre("currency", "date", "time", "measurement", "number", "first-day"));
    EXPECT_THAT(personal_test::labels(section),
                ElementsAre("Set currency", "Set date format", "Set time format", "Set measurement units",
                            "Set number format", "Set first day of week"));
    for (const auto& spec : section.actions)
        EXPECT_EQ(personal_test::description(spec), spec.label);
    EXPECT_THAT(action(section, "date").params[0].choices,
                ElementsAre("ISO (2023-03-15)", "US (03/15/2023)", "European (15/03/2023)", "Long (15 Mar 2023)"));
    EXPECT_THAT(action(section, "currency").params[0].choices,
                ElementsAre("USD", "EUR", "GBP", "JPY", "CHF", "CAD", "AUD", "CNY", "INR"));
    struct Case {
        const char* verb;
        ActionArgs args;
        std::string payload;
    };
    // "not offered" is not one of the number formats, yet the resolver passes it on: checking a
    // value against the choices is not its job. The rows without arguments show the values of a
    // default Locale.
    const Case cases[] = {
        {"currency", ActionArgs(), set_text("region.currency", "USD")},
        {"date", ActionArgs(), set_text("region.date_format", "ISO (2023-03-15)")},
        {"date", choice("US (03/15/2023)"), set_text("region.date_format", "US (03/15/2023)")},
        {"time", ActionArgs(), set_text("region.time_format", "24-hour (14:05)")},
        {"measurement", ActionArgs(), set_text("region.measurement", "Metric (°C, km, kg)")},
        {"number", choice("not offered"), set_text("region.number_style", "not offered")},
        {"first-day", ActionArgs(), set_text("region.first_day", "Monday")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.verb);
        EXPECT_EQ(resolve_setting(action(section, c.verb), c.args), c.payload);
    }
    for (const auto& spec : section.actions)
        EXPECT_TRUE(applies(spec)) << spec.verb;
    // Only currency and date format differ from the defaults, which shows that the fallback comes
    // from the given Locale and not from fixed text: CHF instead of USD, and the US form instead
    // of ISO.
    settings::prefs::Locale stored;
    stored.currency = settings::prefs::Currency::Chf;
    stored.date_format = settings::prefs::DateFormat::Us;
    EXPECT_EQ(resolve_setting(action(region_section(stored), "currency")), set_text("region.currency", "CHF"));
    EXPECT_EQ(resolve_setting(action(region_section(stored), "date")), set_text("region.date_format", "US (03/15/2023)"));
}

// The title table must list the same identifiers in the same order as the setting keys. The size
// check is fatal because the loop after it indexes both tables with one counter.
TEST(ShortcutsSection, VimModeThenOneFreeTextPerShortcut)
{
    ASSERT_EQ(std::size(shortcut_titles), settings::actions::shortcut_setting_keys.size());
    for (std::size_t i = 0; i < std::size(shortcut_titles); ++i)
        EXPECT_EQ(shortcut_titles[i].identifier, settings::actions::shortcut_setting_keys[i]);

    const auto section = shortcuts_section(false);
    EXPECT_EQ(section.id, "settings.section:keyboard_shortcuts");
    EXPECT_EQ(section.title, "Keyboard Shortcuts");
    EXPECT_THAT(verbs(section),
                ElementsAre("vim-mode", "search", "overview", "lock", "quick-settings", "help", "focus-previous-window",
                            "focus-next-window", "previous-tab", "next-tab", "previous-strip", "next-strip",
                            "previous-workspace", "next-workspace", "move-group-left", "move-group-right",
                            "resize-narrower", "resize-wider"));
    // Label and payload describe the change and not the current state: with Vim mode off the
    // action turns it on, and with it on, further below, the other way round.
    EXPECT_EQ(section.actions[0].label, "Turn on Vim-style desktop navigation");
    EXPECT_EQ(resolve_setting(section.actions[0]), set_bool("shortcuts.vim_mode", true));

    const auto& quick = action(section, "quick-settings");
    EXPECT_EQ(quick.label, "Set Quick Settings shortcut");
    EXPECT_EQ(personal_test::description(quick), "e.g. Super+K");
    ASSERT_EQ(quick.params.size(), 1u);
    EXPECT_EQ(quick.params[0].name, "choice");
    EXPECT_EQ(quick.params[0].label, "Shortcut");
    // An empty choice list marks a free text parameter, although it is still named "choice".
    EXPECT_TRUE(quick.params[0].choices.empty());
    EXPECT_EQ(resolve_setting(quick, choice("Super+Q")), set_text("shortcuts.quick_settings", "Super+Q"));
    EXPECT_EQ(resolve_setting(quick), set_text("shortcuts.quick_settings", ""));
    EXPECT_TRUE(applies(quick, choice("Super+Q")));
    // Without a text the action still resolves, to an empty shortcut, but applying that is
    // refused. Unlike the region choices, there is no fallback to a current value.
    EXPECT_FALSE(applies(quick));
    EXPECT_EQ(action(section, "resize-wider").label, "Set Make window wider shortcut");
    // This includes the Vim switch, which must still apply when handed a choice argument it does
    // not need.
    for (const auto& spec : section.actions)
        EXPECT_TRUE(applies(spec, choice("Super+1"))) << spec.verb;

    const auto on = shortcuts_section(true);
    EXPECT_EQ(on.actions[0].label, "Turn off Vim-style desktop navigation");
    EXPECT_EQ(resolve_setting(on.actions[0]), set_bool("shortcuts.vim_mode", false));
}

// Drops a leading "shortcuts." and turns underscores into hyphens. An identifier without the
// prefix is converted whole, and the bare prefix leaves an empty verb.
TEST(ShortcutVerb, DerivedFromTheIdentifier)
{
    EXPECT_EQ(shortcut_verb("shortcuts.focus_next_window"), "focus-next-window");
    EXPECT_EQ(shortcut_verb("custom_thing"), "custom-thing");
    EXPECT_EQ(shortcut_verb("shortcuts."), "");
}

// Builds a candidate from textual kinds such as "ext:pdf". Each text has to be a valid kind,
// because the parse result is dereferenced unchecked.
AppCandidate candidate(std::string id, std::string name, std::initializer_list<const char*> kinds)
{
    AppCandidate c;
    c.id = std::move(id);
    c.name = std::move(name);
    for (const char* k : kinds)
        c.kinds.insert(*ResourceKind::parse(k));
    return c;
}

TEST(DefaultAppsSection, OneChildPerHandledKind)
{
    const desktop_policy::PersonalDefaults none;
    EXPECT_TRUE(default_apps_section({}, none).children.empty());
    // The order is deliberate for the checks below. Viewer precedes Docs, so the first candidate
    // for PDF differs from the first sorted choice; mailer precedes Mail, so keeping list order
    // would fail; and org.a.Viewer is listed twice to exercise duplicates.
    const std::vector<AppCandidate> candidates = {
        candidate("org.a.Viewer", "Viewer", {"ext:pdf", "mime:application:pdf"}),
        candidate("org.a.Viewer", "Viewer", {"ext:pdf"}),
        candidate("org.b.mail", "mailer", {"scheme:mailto"}),
        candidate("org.c.Docs", "Docs", {"ext:pdf"}),
        candidate("org.d.Mail", "Mail", {"scheme:mailto"}),
    };
    const auto section = default_apps_section(candidates, none);
    // This id is spelled with a hyphen, while region_formats and keyboard_shortcuts use
    // underscores.
    EXPECT_EQ(section.id, "settings.section:default-apps");
    EXPECT_EQ(section.kind, "settings.default-apps");
    EXPECT_EQ(section.title, "Apps & Files");
    EXPECT_TRUE(section.actions.empty());
    // Extensions, then MIME types, then schemes; the child id keeps the ":".
    EXPECT_THAT(child_ids(section),
                ElementsAre("settings.default-app:ext:pdf", "settings.default-app:mime:application:pdf",
                            "settings.default-app:scheme:mailto"));
    const auto& pdf = child(section, "settings.default-app:ext:pdf");
    EXPECT_EQ(pdf.kind, "settings.default-app-handler");
    EXPECT_EQ(pdf.title, ResourceKind::parse("ext:pdf")->display_label());
    ASSERT_THAT(verbs(pdf), ElementsAre("set-handler"));
    const auto& handler = pdf.actions[0];
    EXPECT_EQ(handler.label, "Set default application");
    EXPECT_EQ(personal_test::description(handler), "Choose an installed application");
    EXPECT_EQ(handler.params[0].label, "Installed application");
    // Duplicates collapse; byte order puts upper case first.
    EXPECT_THAT(handler.params[0].choices, ElementsAre("Docs — org.c.Docs", "Viewer — org.a.Viewer"));
    // Without a choice: the application that opens the kind now, the first
    // candidate that does.
    EXPECT_EQ(resolve_setting(handler), set_text("default_apps.ext.pdf", "Viewer — org.a.Viewer"));
    EXPECT_EQ(resolve_setting(handler, choice("Viewer — org.a.Viewer")),
              set_text("default_apps.ext.pdf", "Viewer — org.a.Viewer"));

    const auto& mail = child(section, "settings.default-app:scheme:mailto");
    // Upper case "M" (0x4D) sorts before lower case "m" (0x6D), which reverses the order of the
    // two candidates.
    EXPECT_THAT(mail.actions[0].params[0].choices, ElementsAre("Mail — org.d.Mail", "mailer — org.b.mail"));
    // Both colons of a MIME kind become dots in the key.
    const auto& mime = child(section, "settings.default-app:mime:application:pdf");
    EXPECT_EQ(resolve_setting(mime.actions[0]), set_text("default_apps.mime.application.pdf", "Viewer — org.a.Viewer"));
    // Also applied for real, since a MIME key has one more part than an extension key.
    EXPECT_TRUE(applies(mime.actions[0]));

    // A stored personal default takes precedence over candidate order: the same PDF action now
    // falls back to Docs, where it gave Viewer before.
    desktop_policy::PersonalDefaults chosen;
    ASSERT_TRUE(chosen.set(*ResourceKind::parse("ext:pdf"), "org.c.Docs", candidates).has_value());
    // The section is a temporary that lives until the end of this statement, long enough for the
    // child and action read from it.
    EXPECT_EQ(resolve_setting(child(default_apps_section(candidates, chosen), "settings.default-app:ext:pdf").actions[0]),
              set_text("default_apps.ext.pdf", "Docs — org.c.Docs"));
}

// These two pages offer neither actions nor children, so they carry only an id, a kind and a
// title.
TEST(PlainPages, OnlyTheirIdentity)
{
    const auto permissions = permissions_section();
    EXPECT_EQ(permissions.id, "settings.section:permissions");
    EXPECT_EQ(permissions.kind, "settings.section");
    EXPECT_EQ(permissions.title, "Device Privacy & Security");
    EXPECT_TRUE(permissions.actions.empty() && permissions.children.empty());
    const auto about = about_section();
    EXPECT_EQ(about.id, "settings.section:about");
    EXPECT_EQ(about.title, "About");
    EXPECT_TRUE(about.actions.empty() && about.children.empty());
}

} // namespace
