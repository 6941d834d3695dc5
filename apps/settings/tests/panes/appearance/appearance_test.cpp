// The Appearance pane and the window-wide theme, end to end through the
// application: changes from the action host with the pane closed and open,
// the pane's own controls, refusals, and the mends of its reconciliation.

#include "panes/shared/preference_fixture.hpp"

#include "areas/appearance/appearance_options.hpp"
#include "panes/appearance/appearance_pane.hpp"
#include "pictures.hpp"
#include "vesk_ui/widgets/toggle.hpp"

namespace {

using preference_fixture::file_text;
using settings::panes::AppearancePane;

class AppearanceApp : public preference_fixture::PreferenceApp {
protected:
    AppearancePane& appearance() { return pane<AppearancePane>("AppearancePane"); }
};

TEST_F(AppearanceApp, HostChangesWithThePaneClosedAreStoredAndRedrawTheWindow)
{
    ASSERT_EQ(app.app->current_pane(), settings::sections::network);
    // Nothing chosen yet: the window keeps the look it was started with,
    // also after another section's save wrote the appearance defaults.
    EXPECT_EQ(run("accessibility", "sticky-keys", R"({"value":true})"), "completed: Sticky keys turned on.");
    EXPECT_EQ(stored().appearance.theme, "Dark");
    EXPECT_EQ(window_theme().name, "light");

    EXPECT_EQ(run("appearance", "theme", R"({"choice":"Nord"})"), "completed: Theme set to Nord.");
    EXPECT_EQ(stored().appearance.theme, "Nord");
    EXPECT_EQ(window_theme().name, "Nord");
    EXPECT_EQ(window_theme().colors.background, vesk_ui::Theme::named("Nord")->colors.background);

    EXPECT_EQ(run("appearance", "text_size", R"({"choice":"Larger"})"), "completed: Text size set to Larger.");
    EXPECT_DOUBLE_EQ(stored().appearance.text_scale, 1.3);
    EXPECT_FLOAT_EQ(window_theme().text_scale, 1.3f);

    EXPECT_EQ(run("appearance", "ui_scale", R"({"choice":"125%"})"), "completed: UI scale set to 125%.");
    settle();
    EXPECT_FLOAT_EQ(app.harness.runtime().layout_scale(), 1.25f);

    // The toggle flips the stored value it was built from.
    EXPECT_EQ(run("appearance", "high_contrast"), "completed: High contrast turned on.");
    EXPECT_TRUE(stored().appearance.high_contrast);
    EXPECT_TRUE(window_theme().is_high_contrast);
    EXPECT_EQ(run("appearance", "high_contrast"), "completed: High contrast turned off.");
    EXPECT_EQ(window_theme().name, "Nord");

    // The value already in force succeeds at once and writes nothing.
    const auto before = std::filesystem::last_write_time(settings_file());
    const std::string text = file_text(settings_file());
    EXPECT_EQ(run("appearance", "theme", R"({"choice":"Nord"})"), "completed: Theme is already Nord.");
    EXPECT_EQ(file_text(settings_file()), text);
    EXPECT_EQ(std::filesystem::last_write_time(settings_file()), before);
    EXPECT_EQ(app.app->current_pane(), settings::sections::network);
}

TEST_F(AppearanceApp, ChoicesThePaneCannotShowAreRefusedAndChangeNothing)
{
    ASSERT_EQ(run("appearance", "theme", R"({"choice":"Dracula"})"), "completed: Theme set to Dracula.");
    const std::string before = file_text(settings_file());
    struct Case {
        const char* key;
        const char* value;
        const char* answer;
    };
    const Case cases[] = {
        {"appearance.theme", R"({"Text":"Solarised"})",
         "failed: the theme “Solarised” is not offered; choose one of Dark, Light, Vesk Blue, Catppuccin Mocha, "
         "Catppuccin Latte, Dracula, Nord, Gruvbox, Gruvbox Light, Solarized, OLED, Beige"},
        {"appearance.theme", R"({"Text":"custom:mine"})", nullptr},
        {"appearance.theme", R"({"Text":""})",
         "failed: settings target is stale, unknown, or has an invalid value: appearance.theme"},
        {"appearance.high_contrast", R"({"Text":"true"})",
         "failed: settings target is stale, unknown, or has an invalid value: appearance.high_contrast"},
        {"appearance.text_size", R"({"Text":"Huge"})",
         "failed: the text size “Huge” is not offered; choose Small, Default, Large or Larger"},
        {"appearance.ui_scale", R"({"Text":"300%"})",
         "failed: the interface scale “300%” is not offered; choose 90%, 100%, 110%, 125% or 150%"},
        {"appearance.ui_scale", R"({"Float":1.5})",
         "failed: settings target is stale, unknown, or has an invalid value: appearance.ui_scale"},
    };
    for (const auto& c : cases) {
        const std::string answer = dispatch(c.key, c.value);
        if (c.answer != nullptr)
            EXPECT_EQ(answer, c.answer) << c.value;
        else
            EXPECT_TRUE(answer.starts_with("failed: ")) << answer;
    }
    EXPECT_TRUE(dispatch("appearance.theme", "{\"Text\":").starts_with("failed: "));
    // The action host itself refuses a choice its action does not offer.
    EXPECT_TRUE(run("appearance", "theme", R"({"choice":"Solarised"})").starts_with("refused: invalid arguments"));
    // An argument of the wrong kind never reaches the application.
    EXPECT_TRUE(run("appearance", "theme", R"({"choice":true})").starts_with("refused: "));
    EXPECT_EQ(file_text(settings_file()), before);
    EXPECT_EQ(window_theme().name, "Dracula");
}

TEST_F(AppearanceApp, HostChangesWithThePaneOpenReachItsFormAndItsControls)
{
    open("appearance");
    EXPECT_EQ(window_theme().name, "Dark");
    EXPECT_EQ(run("appearance", "theme", R"({"choice":"Gruvbox Light"})"),
              "completed: Theme set to Gruvbox Light.");
    auto& pane = appearance();
    EXPECT_EQ(pane.prefs().theme, "Gruvbox Light");
    EXPECT_EQ(settings::form::read_text(pane.form(), collab_doc::ROOT, "appearance.theme.edit"), "Gruvbox Light");
    EXPECT_EQ(stored().appearance.theme, "Gruvbox Light");
    EXPECT_EQ(window_theme().name, "Gruvbox Light");
    EXPECT_TRUE(shows("Gruvbox Light"));
}

TEST_F(AppearanceApp, ControlsChangeTheStoredAppearanceInTheSameFrame)
{
    open("appearance");
    ASSERT_TRUE(app.harness.click_id("appearance.reduce_motion"));
    settle();
    EXPECT_TRUE(stored().appearance.reduce_motion);
    EXPECT_TRUE(window_theme().reduced_motion);

    // A dropdown writes its choice at the edit key; the pane requests it,
    // adopts it and saves it.
    auto& pane = appearance();
    (void)pane.form().put(collab_doc::ROOT, "appearance.text_size.edit", std::string("Large"));
    settle();
    EXPECT_DOUBLE_EQ(stored().appearance.text_scale, 1.15);
    EXPECT_EQ(settings::form::read_text(pane.form(), collab_doc::ROOT, "appearance.text_size"), "Large");
    EXPECT_TRUE(shows("115%"));
}

TEST_F(AppearanceApp, ARefusedRequestReturnsTheControlToTheValueInForce)
{
    open("appearance");
    auto& pane = appearance();
    const std::string before = file_text(settings_file());
    // The empty text is no value at all: the preference action refuses it.
    (void)pane.form().put(collab_doc::ROOT, "appearance.theme.edit", std::string());
    app.harness.frame();
    // Back at the value in force, so the next frames have nothing to send.
    EXPECT_EQ(settings::form::read_text(pane.form(), collab_doc::ROOT, "appearance.theme.edit"), "Dark");
    app.harness.run_until_settled(5);
    EXPECT_EQ(settings::form::read_text(pane.form(), collab_doc::ROOT, "appearance.theme.edit"), "Dark");
    EXPECT_EQ(pane.prefs().theme, "Dark");
    EXPECT_EQ(file_text(settings_file()), before);
}

TEST_F(AppearanceApp, AValueBetweenStepsStaysUntilTheUserPicksAStep)
{
    write_settings(R"({"appearance":{"theme":"custom:ocean","high_contrast":false,"reduce_motion":false,)"
                   R"("text_scale":1.05,"ui_scale":1.0}})");
    const std::string before = file_text(settings_file());
    open("appearance");
    auto& pane = appearance();
    EXPECT_EQ(pane.preview_theme().name, "Custom");
    EXPECT_EQ(settings::form::read_text(pane.form(), collab_doc::ROOT, "appearance.text_size"), "Default");
    EXPECT_EQ(file_text(settings_file()), before);
    // "Default" is the label of 1.05 already: asking for it keeps 1.05.
    EXPECT_EQ(run("appearance", "text_size", R"({"choice":"Default"})"), "completed: Text size is already Default.");
    EXPECT_DOUBLE_EQ(stored().appearance.text_scale, 1.05);
    EXPECT_EQ(stored().appearance.theme, "custom:ocean");
}

TEST_F(AppearanceApp, AnUnreadableSectionIsKeptAndTheUserIsTold)
{
    write_settings(R"({"appearance":{"theme":7},"power":{"auto_suspend":false,"blank_minutes":5}})");
    open("appearance");
    EXPECT_TRUE(shows("Your saved appearance settings could not be read"));
    EXPECT_TRUE(run("appearance", "theme", R"({"choice":"Nord"})")
                    .starts_with("failed: settings.json holds “appearance” as a value Settings cannot read (field `theme`"));
    // A change of another section keeps the stored appearance text as it
    // was written.
    EXPECT_EQ(run("accessibility", "sticky-keys", R"({"value":true})"), "completed: Sticky keys turned on.");
    EXPECT_NE(file_text(settings_file()).find(R"("appearance": {"theme":7})"), std::string::npos);
    EXPECT_TRUE(stored().accessibility.sticky_keys);
    EXPECT_FALSE(stored().power.auto_suspend);

    // A document that does not read at all holds no section that does: the
    // defaults shown are said to be such.
    write_settings(R"({"appearance": {"theme": "Nord", "high_contr)");
    open("network");
    open("appearance");
    EXPECT_TRUE(shows("Your saved appearance settings could not be read (settings.json does not read as JSON"));
}

TEST(AppearanceOptions, NearestLabelsAndThemes)
{
    namespace ap = settings::areas::appearance;
    struct Case {
        double factor;
        std::string_view text_size;
        std::string_view ui_scale;
    };
    const Case cases[] = {{1.075, "Default", "110%"}, {1.05, "Default", "100%"}, {0.5, "Small", "90%"},
                          {1.3, "Larger", "125%"},    {9.0, "Larger", "150%"}};
    for (const auto& c : cases) {
        EXPECT_EQ(ap::text_size_label(c.factor), c.text_size) << c.factor;
        EXPECT_EQ(ap::ui_scale_label(c.factor), c.ui_scale) << c.factor;
    }
    EXPECT_EQ(ap::resolve_theme("Nosuch").name, "dark");
    EXPECT_EQ(ap::resolve_theme("custom:x").name, "Custom");
    EXPECT_EQ(ap::percent_text(1.1f), "110%");
    settings::prefs::AppearancePrefs contrast;
    contrast.theme = "Nord";
    contrast.high_contrast = true;
    EXPECT_EQ(ap::preview_theme(contrast).name, "high-contrast");
    EXPECT_EQ(ap::theme_override_of(contrast).theme.name, "Nord");
}

// The Appearance page in the Light and the Dark theme, which is the
// window's: docs/panes/appearance.png, -dark.png and -2x.png.
TEST(AppearancePicture, LightAndDark)
{
    VESK_SKIP_UNLESS_WRITING_PICTURES();
    for (const auto& picture : settings::testing::pane_pictures("appearance")) {
        const bool dark = picture.theme.colors.background == vesk_ui::Theme::dark().colors.background;
        settings::testing::AppHarness app({}, picture.options());
        app.harness.run_until_settled(20);
        auto args = vesk_ui::ActionHost::args_from_json(dark ? R"({"choice":"Dark"})" : R"({"choice":"Light"})");
        ASSERT_TRUE(app.harness.start_action("settings.section:appearance", "theme", *args).has_value());
        ASSERT_TRUE(app.harness.start_action("settings.section:appearance", "open").has_value());
        app.harness.run_until_settled(20);
        picture.write(app.harness);
    }
}

} // namespace
