// One change of a preference against stored documents of every shape, made
// through the action host and through the pane's own switch: what is
// answered and shown, and what is left in settings.json, byte for byte
// where nothing may change and member by member where the change is merged.

#include "panes/shared/preference_fixture.hpp"

#include "base/json/value.hpp"
#include "form/form.hpp"
#include "panes/appearance/appearance_pane.hpp"

namespace {

using preference_fixture::file_text;
using vesk::json::Value;

// Every member of `before` is in `after`, with its value, and the members of
// an object keep their order; only the member at `changed` ("appearance",
// "high_contrast") may differ, and members may be added.
void kept_member_by_member(const Value& before, const Value& after, std::vector<std::string> changed,
                           const std::string& where = "")
{
    const auto* old_members = before.if_object();
    const auto* new_members = after.if_object();
    if (old_members == nullptr || new_members == nullptr) {
        EXPECT_EQ(before, after) << where;
        return;
    }
    std::size_t position = 0;
    for (const auto& member : *old_members) {
        const std::string path = where + "/" + member.name;
        std::size_t found = position;
        while (found < new_members->size() && (*new_members)[found].name != member.name)
            ++found;
        ASSERT_LT(found, new_members->size()) << path << " was lost or moved";
        position = found + 1;
        const Value& now = (*new_members)[found].value;
        if (!changed.empty() && member.name == changed.front()) {
            if (changed.size() > 1)
                kept_member_by_member(member.value, now, {changed.begin() + 1, changed.end()}, path);
            continue;
        }
        kept_member_by_member(member.value, now, {}, path);
    }
}

class StoredDocuments : public preference_fixture::PreferenceApp {
protected:
    enum class Way { Host, Switch };

    // Turns high contrast on, by `way`; answers what the person or the
    // caller was told.
    std::string turn_on_high_contrast(Way way)
    {
        if (way == Way::Host)
            return dispatch("appearance.high_contrast", R"({"Bool":true})");
        open("appearance");
        EXPECT_TRUE(settings::testing::click_in_view(app.harness, "appearance.high_contrast"));
        settle();
        auto& appearance = pane<settings::panes::AppearancePane>("AppearancePane");
        const bool shown_on =
            settings::form::read_bool(appearance.form(), collab_doc::ROOT, "appearance.high_contrast.edit") == true;
        if (auto refusal = appearance.refusal().text())
            return "shown: " + *refusal + (shown_on ? " (switch on)" : " (switch off)");
        return std::string("shown: no refusal") + (shown_on ? " (switch on)" : " (switch off)");
    }
};

struct Document {
    const char* name;
    const char* stored;
    // How the host's answer and the pane's sentence begin; empty: the
    // change is made.
    const char* refusal;
};

const Document documents[] = {
    {"empty object", "{}", ""},
    {"section missing", R"({"zz_top": "keep-me", "power": {"blank_minutes": 3}})", ""},
    {"foreign members only", R"({"appearance": {"zz_foreign": "keep-me", "wallpaper": "w.png"}})", ""},
    {"some of our fields", R"({"appearance": {"zz_foreign": "keep-me", "theme": "Light", "ui_scale": 1.25}})", ""},
    {"a field of the wrong kind", R"({"appearance": {"theme": 5, "zz_foreign": "keep-me"}})",
     "settings.json holds “appearance” as a value Settings cannot read (field `theme`"},
    {"not JSON", R"({"appearance": {"theme": "Light")", "settings.json does not read as JSON"},
    {"a section that is an array of ours", R"({"appearance": ["Light", false, true, 1.0], "zz_top": 1})", ""},
    {"a section that is an array of another kind", R"({"appearance": [1, 2], "zz_top": 1})",
     "settings.json holds “appearance” as a value Settings cannot read"},
};

TEST_F(StoredDocuments, AChangeIsMergedOrRefusedWithNothingLost)
{
    for (const auto& document : documents)
        for (Way way : {Way::Host, Way::Switch}) {
            SCOPED_TRACE(std::string(document.name) + (way == Way::Host ? " / host" : " / switch"));
            write_settings(document.stored);
            app.harness.start_action("settings.section:network", "open");
            app.harness.run_until_settled(20);
            const std::string answer = turn_on_high_contrast(way);
            const std::string after = file_text(settings_file());
            if (*document.refusal != '\0') {
                const std::string said =
                    way == Way::Host ? "failed: " + std::string(document.refusal)
                                     : "shown: Could not change high contrast: " + std::string(document.refusal);
                EXPECT_TRUE(answer.starts_with(said)) << answer;
                if (way == Way::Switch) {
                    EXPECT_TRUE(answer.ends_with("(switch off)")) << answer;
                }
                EXPECT_EQ(after, document.stored);
                continue;
            }
            EXPECT_EQ(answer, way == Way::Host ? "completed: High contrast turned on." : "shown: no refusal (switch on)");
            EXPECT_TRUE(stored().appearance.high_contrast);
            auto before_value = vesk::json::parse(document.stored);
            auto after_value = vesk::json::parse(after);
            ASSERT_TRUE(before_value && after_value) << after;
            if (before_value->find("appearance") != nullptr && before_value->find("appearance")->if_array())
                // The older array form, all ours, is written as an object.
                EXPECT_EQ(stored().appearance.theme, "Light");
            else
                kept_member_by_member(*before_value, *after_value, {"appearance", "high_contrast"});
            EXPECT_EQ(*after_value->find("version"), Value(1));
        }
}

// A member of another program in every section, and at the top: a change
// through the host and one through a pane keep every one of them in place.
TEST_F(StoredDocuments, AForeignMemberInEverySectionIsKept)
{
    const std::string stored_text = R"({
  "zz_top": {"a": [1, 2]},
  "audio": {"zz_foreign": "keep-me", "event_sounds": false},
  "display": {"zz_foreign": "keep-me", "night_light": true},
  "input": {"zz_foreign": "keep-me", "tap_to_click": false},
  "power": {"zz_foreign": "keep-me", "blank_minutes": 3},
  "updates": {"zz_foreign": "keep-me"},
  "appearance": {"zz_foreign": "keep-me", "theme": "Light"},
  "notifications": {"zz_foreign": "keep-me", "focus": {"zz_foreign": "keep-me", "start_minute": 1200}},
  "accessibility": {"zz_foreign": "keep-me", "sticky_keys": true},
  "locale": {"zz_foreign": "keep-me", "currency": "EUR"},
  "text_assistance": {"zz_foreign": "keep-me"},
  "continuity": {"zz_foreign": "keep-me", "enabled": true}
})";
    write_settings(stored_text);
    const auto before = vesk::json::parse(stored_text);
    ASSERT_TRUE(before.has_value());

    // Applied at once by the application; its outcome is polled, not answered here.
    (void)run("mouse_keyboard", "tap-to-click", R"({"value":true})");
    EXPECT_EQ(dispatch("region.currency", R"({"Text":"GBP"})"), "completed: Currency set to GBP.");
    EXPECT_EQ(dispatch("notifications.focus.start", R"({"Text":"21:00"})"),
              "completed: Quiet hours now start at 21:00.");
    EXPECT_EQ(dispatch("text.auto_correct", R"({"Bool":false})"), "completed: Auto-correct obvious misspellings "
                                                                  "turned off.");
    EXPECT_EQ(turn_on_high_contrast(Way::Switch), "shown: no refusal (switch on)");
    // Devices & Sync stores its Continuity switches in their own section.
    (void)run("devices_sync", "continuity-media", R"({"value":true})");
    ASSERT_TRUE(app.harness.run_until([&] {
        auto now = vesk::json::parse(file_text(settings_file()));
        const auto* media = now ? now->find("continuity") : nullptr;
        return media != nullptr && media->find("media") != nullptr && *media->find("media") == Value(true);
    }));

    auto after = vesk::json::parse(file_text(settings_file()));
    ASSERT_TRUE(after.has_value());
    for (std::string_view section : {"audio", "display", "input", "power", "updates", "appearance", "notifications",
                                     "accessibility", "locale", "text_assistance", "continuity"}) {
        ASSERT_NE(after->find(section), nullptr) << section;
        EXPECT_EQ(*after->find(section)->find("zz_foreign"), Value("keep-me")) << section;
    }
    EXPECT_EQ(*after->find("notifications")->find("focus")->find("zz_foreign"), Value("keep-me"));
    EXPECT_EQ(*after->find("zz_top"), *before->find("zz_top"));
    EXPECT_EQ(*after->find("continuity")->find("enabled"), Value(true));
    const auto now = stored();
    EXPECT_TRUE(now.input.tap_to_click);
    EXPECT_TRUE(now.appearance.high_contrast);
    EXPECT_EQ(now.appearance.theme, "Light");
    EXPECT_TRUE(now.display.night_light);
    EXPECT_EQ(now.power.blank_minutes, 3u);
    EXPECT_TRUE(now.accessibility.sticky_keys);
    EXPECT_EQ(now.notifications.focus.start_minute, 21u * 60);
    EXPECT_EQ(settings::prefs::load_locale_at(settings_file()).currency, settings::prefs::Currency::Gbp);
}

} // namespace
