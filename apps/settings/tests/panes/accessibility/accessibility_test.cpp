// The Accessibility pane end to end through the application: its bound
// controls, changes from the action host, the catalogue's wordings it takes
// or refuses, and values between its steps that opening it must not rewrite.

#include "panes/shared/preference_fixture.hpp"

#include <algorithm>
#include <cstdlib>
#include <fstream>

#include "base/testing/scoped_env.hpp"
#include "areas/accessibility/accessibility_options.hpp"
#include "panes/accessibility/accessibility_pane.hpp"
#include "pictures.hpp"
#include "vesk_ui/widgets/dropdown.hpp"
#include "vesk_ui/widgets/toggle.hpp"

namespace {

using preference_fixture::file_text;
using settings::panes::AccessibilityPane;
namespace ax = settings::areas::accessibility;

class AccessibilityApp : public preference_fixture::PreferenceApp {
protected:
    AccessibilityPane& accessibility() { return pane<AccessibilityPane>("AccessibilityPane"); }
};

TEST_F(AccessibilityApp, OpeningThePaneKeepsValuesBetweenItsSteps)
{
    // None of these values is one of the pane's steps: 30 lies between the cursor sizes 24 and 36,
    // the lens offers 2× and 3× but not 4×, and the scan offers whole seconds.
    write_settings(R"({"appearance":{"theme":"Dark","high_contrast":false,"reduce_motion":false,"text_scale":1.05},)"
                   R"("accessibility":{"cursor_size":30,"screen_reader_rate":90,"magnifier_zoom":4,)"
                   R"("switch_scan_ms":1500}})");
    // Taken before the pane opens and compared as text afterwards, so even a rewrite with the same
    // values in another layout would fail.
    const std::string before = file_text(settings_file());
    open("accessibility");
    auto& pane = accessibility();
    // The pane shows an offered label for a value it has no step for, while the file keeps the
    // value itself. Saving what is shown would turn 30 into the default size.
    EXPECT_EQ(settings::form::read_text(pane.form(), collab_doc::ROOT, "a11y.cursor_size"), "Default");
    EXPECT_EQ(settings::form::read_text(pane.form(), collab_doc::ROOT, "a11y.magnifier"), "Off");
    EXPECT_EQ(file_text(settings_file()), before);

    // A change of one setting saves that one and keeps the others as stored.
    EXPECT_EQ(run("accessibility", "slow-keys", R"({"value":true})"), "completed: Slow keys turned on.");
    const auto after = stored();
    EXPECT_TRUE(after.accessibility.slow_keys);
    EXPECT_EQ(after.accessibility.cursor_size, 30u);
    EXPECT_EQ(after.accessibility.screen_reader_rate, 90u);
    EXPECT_EQ(after.accessibility.magnifier_zoom, 4u);
    EXPECT_EQ(after.accessibility.switch_scan_ms, 1500u);
    EXPECT_DOUBLE_EQ(after.appearance.text_scale, 1.05);
    // The open pane has to take up a change that came through the action host, not only the file.
    EXPECT_TRUE(accessibility().prefs().slow_keys);
}

TEST_F(AccessibilityApp, EveryOfferedChoiceIsStoredAndEveryPaneValueIsOffered)
{
    // A speech engine on the path brings the rate and voice choices in.
    sim::testing::TempDir tools;
    // The engine is looked for by file name, so an empty file that is not even executable is
    // enough.
    std::ofstream(tools.path() / "espeak-ng") << "";
    // Read and copied before ScopedEnv replaces the variable. The null check is needed because a
    // std::string cannot be built from a null pointer, and the old folders stay on the path behind
    // the new one.
    const char* old_path = std::getenv("PATH");
    vesk::testing::ScopedEnv path("PATH", tools.path().string() + (old_path != nullptr ? ":" + std::string(old_path) : ""));

    auto vector_of = [](const auto& labels) { return std::vector<std::string>(labels.begin(), labels.end()); };
    // The verb names the action at the host, and the key names the same setting as a control of
    // the pane.
    struct Case {
        const char* verb;
        const char* key;
        std::vector<std::string> pane_options;
    };
    const Case cases[] = {
        {"text-size", "a11y.text_size", {"Small", "Default", "Large", "Larger"}},
        {"cursor-size", "a11y.cursor_size", vector_of(ax::cursor_size_options)},
        {"colour-filter", "a11y.color_filter", vector_of(ax::color_filter_options)},
        {"magnifier", "a11y.magnifier", vector_of(ax::magnifier_options)},
        {"switch-keys", "a11y.switch_keys", vector_of(ax::switch_keys_options)},
        {"switch-scan", "a11y.switch_scan", vector_of(ax::switch_scan_options)},
        {"speech-rate", "a11y.reader_rate", vector_of(ax::reader_rate_options)},
        {"speech-voice", "a11y.reader_voice", vector_of(ax::voice_options)},
    };
    const auto section = app.harness.action_host().resolve(app.harness.root(), "settings.section:accessibility");
    ASSERT_TRUE(section.has_value());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.verb);
        const auto* action = section->find_action(c.verb);
        ASSERT_NE(action, nullptr);
        // The next lines index the first parameter, so any other count must end the test.
        ASSERT_EQ(action->params.size(), 1u);
        // The comparison covers order as well as content: the host's choices must read as the
        // pane's do.
        EXPECT_EQ(action->params[0].choices, c.pane_options);
        // Walked backwards so each choice moves off the default first.
        for (auto option = action->params[0].choices.rbegin(); option != action->params[0].choices.rend(); ++option) {
            // The label is pasted into the JSON unescaped, which works as long as no choice holds
            // a quote or a backslash.
            const std::string answer = run("accessibility", c.verb, R"({"choice":")" + *option + "\"}");
            EXPECT_TRUE(answer.starts_with("completed")) << *option << ": " << answer;
            const auto after = stored();
            // The stored value is turned back into a label, so two choices that end up as one
            // stored value cannot both pass.
            EXPECT_EQ(ax::label_of(c.key, after.appearance, after.accessibility), *option);
        }
    }
}

TEST_F(AccessibilityApp, TextsNoActionOffersAreMappedOrRefusedNeverIgnored)
{
    // The other spelling is accepted and stored as Grayscale, while the answer repeats the text as
    // it was sent. The refusal that follows must leave that value in place, as the checks at the
    // end confirm.
    EXPECT_EQ(dispatch("a11y.color_filter", R"({"Text":"Greyscale"})"), "completed: Colour filter set to Greyscale.");
    EXPECT_EQ(dispatch("a11y.color_filter", R"({"Text":"Protanopia"})"),
              "failed: the colour filter “Protanopia” is not available here; choose Off, Grayscale, Inverted or "
              "Grayscale + inverted");
    EXPECT_EQ(dispatch("a11y.switch_keys", R"({"Text":"Tab / Enter"})"),
              "failed: the switch key pair “Tab / Enter” is not available here; choose F6 / F7, F9 / F10 or 1 / 2");
    // The lens is set to 2× first, so that the refused 4× below has a value other than the default
    // to leave alone.
    EXPECT_EQ(run("accessibility", "magnifier", R"({"choice":"2×"})"), "completed: Magnifier lens set to 2×.");
    EXPECT_EQ(run("accessibility", "cursor-size", R"({"choice":"Largest"})"),
              "completed: Cursor size set to Largest.");
    // Texts no action offers, sent as the change itself.
    EXPECT_EQ(dispatch("a11y.magnifier", R"({"Text":"4×"})"),
              "failed: the magnifier lens “4×” is not available here; choose Off, 2× or 3×");
    EXPECT_EQ(dispatch("a11y.switch_scan", R"({"Text":"1.5 seconds"})"),
              "failed: the automatic scan “1.5 seconds” is not available here; choose Manual, 1 second, 2 seconds or "
              "3 seconds");
    EXPECT_EQ(dispatch("a11y.reader_voice", R"({"Text":"Male"})"),
              "failed: the voice “Male” is not available here; choose System voice, English (US), English (UK), "
              "German, French or Spanish");
    // "Default" is taken as another name for the system voice. That voice is already stored, so
    // the answer reports no change.
    EXPECT_EQ(dispatch("a11y.reader_voice", R"({"Text":"Default"})"),
              "completed: Screen-reader voice is already Default.");
    // The text size is Appearance's value: refused in Appearance's words.
    EXPECT_EQ(dispatch("a11y.text_size", R"({"Text":"Huge"})"),
              "failed: the text size “Huge” is not offered; choose Small, Default, Large or Larger");
    // Accepted changes are present and refused ones have left no trace: the lens is still 2, and
    // the switch keys, scan and voice still have the values they started with.
    const auto after = stored().accessibility;
    EXPECT_EQ(after.color_filter, settings::prefs::ColorFilter::Grayscale);
    EXPECT_EQ(after.switch_key_pair, settings::prefs::SwitchKeyPair::F6F7);
    EXPECT_EQ(after.magnifier_zoom, 2u);
    EXPECT_EQ(after.cursor_size, 64u);
    EXPECT_EQ(after.switch_scan_ms, 0u);
    EXPECT_EQ(after.screen_reader_voice, settings::prefs::ScreenReaderVoice::System);
}

TEST_F(AccessibilityApp, HostChangesWithThePaneOpenShowThePanesOwnLabel)
{
    open("accessibility");
    EXPECT_EQ(run("accessibility", "colour-filter", R"({"choice":"Grayscale + inverted"})"),
              "completed: Colour filter set to Grayscale + inverted.");
    // The answer uses the sender's spelling, but the pane must show its own label, since
    // "Greyscale" is not among its options.
    EXPECT_EQ(dispatch("a11y.color_filter", R"({"Text":"Greyscale"})"), "completed: Colour filter set to Greyscale.");
    auto& pane = accessibility();
    EXPECT_EQ(pane.prefs().color_filter, settings::prefs::ColorFilter::Grayscale);
    EXPECT_EQ(settings::form::read_text(pane.form(), collab_doc::ROOT, "a11y.color_filter"), "Grayscale");
    // Shared with Appearance: one stored value, and the window follows it.
    EXPECT_EQ(run("accessibility", "high-contrast", R"({"value":true})"), "completed: High contrast turned on.");
    EXPECT_TRUE(stored().appearance.high_contrast);
    EXPECT_TRUE(window_theme().is_high_contrast);
}

TEST_F(AccessibilityApp, BoundTogglesStoreTheirValue)
{
    open("accessibility");
    // The first click turns the setting on and the second turns it off again, so both directions
    // are stored. The harness must settle after each click before the file is read.
    ASSERT_TRUE(settings::testing::click_in_view(app.harness, "a11y.sticky_keys"));
    app.harness.run_until_settled(20);
    EXPECT_TRUE(stored().accessibility.sticky_keys);
    ASSERT_TRUE(settings::testing::click_in_view(app.harness, "a11y.sticky_keys"));
    app.harness.run_until_settled(20);
    EXPECT_FALSE(stored().accessibility.sticky_keys);
}

TEST_F(AccessibilityApp, EveryControlHasANameAndTheMissingToolsAreNamed)
{
    // A machine without the on-screen keyboard the seed installs.
    std::filesystem::remove_all(app.machine.root() / "usr" / "share" / "vesk" / "apps" / "so.vesk.osk");
    open("accessibility");
    // The names are searched for in the whole tree as text, so this shows that each one is
    // present, not which control carries it.
    const std::string tree = app.harness.accessibility_json();
    for (const char* name : {"High contrast", "Reduce motion", "Text size", "Colour filter", "Magnifier lens",
                             "Large cursor", "Cursor size", "Pointer crosshair", "Thicker text cursor", "Sticky keys",
                             "Slow keys", "Switch control", "Switch keys (next / activate)", "Automatic scan",
                             "Visual alerts"})
        EXPECT_NE(tree.find(name), std::string::npos) << name;
    EXPECT_NE(tree.find("Not installed — add the signed so.vesk.osk system package"), std::string::npos);
}

TEST_F(AccessibilityApp, LargeCursorAndCursorSizeDescribeOnePointer)
{
    // What is stored, and what the two controls show on opening: a default
    // pointer with Large cursor on is shown as Large; a larger pointer is a
    // large cursor. Opening writes nothing.
    struct Stored {
        const char* accessibility;
        bool shown_on;
        const char* shown_size;
    };
    // The switch counts as on if either stored value says so: size 48 shows it on although
    // large_cursor is false. The stored flag lifts only the default size, so 24 with the flag
    // shows Large, while 64 stays Largest.
    const Stored stored_cases[] = {
        {R"({"large_cursor":false,"cursor_size":24})", false, "Default"},
        {R"({"large_cursor":true,"cursor_size":24})", true, "Large"},
        {R"({"large_cursor":false,"cursor_size":48})", true, "Larger"},
        {R"({"large_cursor":true,"cursor_size":64})", true, "Largest"},
    };
    for (const auto& c : stored_cases) {
        SCOPED_TRACE(c.accessibility);
        // Moving to another pane first means that the file is written while Accessibility is
        // closed, so each case tests a fresh opening.
        open("appearance");
        write_settings(std::string(R"({"accessibility":)") + c.accessibility + "}");
        const std::string before = file_text(settings_file());
        open("accessibility");
        // The cast gives null both for a missing widget and for one of another type, and the
        // assertion below catches either.
        auto* toggle = dynamic_cast<vesk_ui::Toggle*>(app.harness.find_by_id("a11y.large_cursor"));
        auto* size = dynamic_cast<vesk_ui::Dropdown*>(app.harness.find_by_id("a11y.cursor_size"));
        ASSERT_TRUE(toggle && size);
        // The file is read beside the window: wait for the page to show it.
        app.harness.run_until([&] {
            // The selection is compared with the number of options before it is used as an index,
            // because it may not point at an option yet.
            return toggle->value() == c.shown_on && size->selected() < size->options().size() &&
                   size->options()[size->selected()] == c.shown_size;
        });
        // The result of the wait is not checked. If it ran out, these comparisons fail and show
        // which value was wrong.
        EXPECT_EQ(toggle->value(), c.shown_on);
        ASSERT_LT(size->selected(), size->options().size());
        EXPECT_EQ(size->options()[size->selected()], c.shown_size);
        EXPECT_EQ(file_text(settings_file()), before);
    }

    // Each control moves the other, in the window and in what is stored.
    struct Step {
        const char* control;
        const char* choice; // for the dropdown; none clicks the switch
        bool on;
        std::uint32_t pixels;
    };
    // The steps below start from a known state: switch off, size 24.
    write_settings(R"({"accessibility":{"large_cursor":false,"cursor_size":24}})");
    open("appearance");
    open("accessibility");
    // The switch is looked up again on each try, since it may not be there at first, and null only
    // means waiting longer.
    ASSERT_TRUE(app.harness.run_until([&] {
        auto* toggle = dynamic_cast<vesk_ui::Toggle*>(app.harness.find_by_id("a11y.large_cursor"));
        return toggle != nullptr && !toggle->value();
    }));
    // Each step starts from the result of the one before, so the order matters. Switching on lifts
    // 24 to 36, and choosing Larger keeps the switch on at 48. Switching off returns to 24, not to
    // the 36 seen earlier. Choosing Largest then turns the switch on by itself, and Default turns
    // it off.
    const Step steps[] = {
        {"a11y.large_cursor", nullptr, true, 36},
        {"a11y.cursor_size", "Larger", true, 48},
        {"a11y.large_cursor", nullptr, false, 24},
        {"a11y.cursor_size", "Largest", true, 64},
        {"a11y.cursor_size", "Default", false, 24},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(std::string(step.control) + " " + (step.choice ? step.choice : "click"));
        if (step.choice) {
            auto* size = dynamic_cast<vesk_ui::Dropdown*>(app.harness.find_by_id("a11y.cursor_size"));
            ASSERT_NE(size, nullptr);
            const auto& options = size->options();
            // A choice that is not in the list gives options.size(), one past the last valid
            // index.
            const auto at = std::find(options.begin(), options.end(), step.choice) - options.begin();
            ASSERT_TRUE(size->select(static_cast<std::size_t>(at)));
        } else {
            ASSERT_TRUE(app.harness.click_id(step.control));
        }
        // The change is stored beside the window; its answer then redraws both.
        settle();
        EXPECT_EQ(stored().accessibility.large_cursor, step.on);
        EXPECT_EQ(stored().accessibility.cursor_size, step.pixels);
        // Both widgets are looked up again here and not kept from before the change, as the redraw
        // may have replaced them.
        auto* toggle = dynamic_cast<vesk_ui::Toggle*>(app.harness.find_by_id("a11y.large_cursor"));
        auto* size = dynamic_cast<vesk_ui::Dropdown*>(app.harness.find_by_id("a11y.cursor_size"));
        ASSERT_TRUE(toggle && size);
        EXPECT_EQ(toggle->value(), step.on);
        ASSERT_LT(size->selected(), size->options().size());
        EXPECT_EQ(size->options()[size->selected()], ax::cursor_size_label(step.pixels));
    }

    // The same tie for another component's change, the pane closed.
    open("appearance");
    // The last step left the switch off at size 24, so switching it on has to give 36 again.
    EXPECT_EQ(run("accessibility", "large-cursor", R"({"value":true})"), "completed: Large cursor turned on.");
    EXPECT_EQ(stored().accessibility.cursor_size, 36u);
    EXPECT_EQ(run("accessibility", "cursor-size", R"({"choice":"Default"})"), "completed: Cursor size set to Default.");
    EXPECT_FALSE(stored().accessibility.large_cursor);
}

TEST(AccessibilityOptions, LabelsOfStoredValues)
{
    struct Rate {
        std::uint16_t rate;
        std::string_view label;
    };
    // The rates sit on either side of two limits: 75 is still Slow and 76 is Default, while 160 is
    // still Fast and 161 is Very fast.
    for (auto [rate, label] : {Rate{75, "Slow"}, Rate{76, "Default"}, Rate{160, "Fast"}, Rate{161, "Very fast"}})
        EXPECT_EQ(ax::reader_rate_label(rate), label) << rate;
    // Sizes between two steps take the label of the lower one: 30 lies between 24 and 36, and 42
    // between 36 and 48. The lens and scan below do not work that way: zoom 4 reads as Off, not
    // 3×, and 1500 ms as Manual, not 1 second.
    EXPECT_EQ(ax::cursor_size_label(30), "Default");
    EXPECT_EQ(ax::cursor_size_label(42), "Large");
    EXPECT_EQ(ax::magnifier_label(4), "Off");
    EXPECT_EQ(ax::switch_scan_label(1500), "Manual");
    EXPECT_EQ(*ax::parse_voice("Default"), settings::prefs::ScreenReaderVoice::System);
    EXPECT_FALSE(ax::parse_voice("Male").has_value());
}

TEST(AccessibilityOptions, SpeechEngineFromPath)
{
    sim::testing::TempDir dir;
    std::filesystem::create_directories(dir.path() / "a");
    std::filesystem::create_directories(dir.path() / "b");
    // Only the second folder on the path has an engine at first, so the search has to go on past a
    // folder without one.
    std::ofstream(dir.path() / "b" / "espeak-ng") << "";
    {
        vesk::testing::ScopedEnv path("PATH", (dir.path() / "a").string() + ":" + (dir.path() / "b").string());
        EXPECT_EQ(ax::speech_engine(), "eSpeak NG");
        // Added between two calls under the same path, so the second answer also shows that the
        // first was not remembered. The eSpeak NG file is still in place and loses to this one.
        std::ofstream(dir.path() / "a" / "speech-dispatcher") << "";
        EXPECT_EQ(ax::speech_engine(), "Speech Dispatcher");
    }
    // The inner variable has gone out of scope by now, and the path names a folder that does not
    // exist, which must count as no engine and not as an error.
    vesk::testing::ScopedEnv empty("PATH", (dir.path() / "none").string());
    EXPECT_FALSE(ax::speech_engine_available());
}

// docs/panes/accessibility.png and -dark.png.
TEST(AccessibilityPicture, LightAndDark)
{
    VESK_SKIP_UNLESS_WRITING_PICTURES();
    for (const auto& picture :
         settings::testing::pane_pictures("accessibility", settings::testing::PictureSet::LightDark)) {
        settings::testing::AppHarness app({}, picture.options());
        // The pane is opened through its section action, and the picture is taken only after the
        // harness has settled.
        ASSERT_TRUE(app.harness.start_action("settings.section:accessibility", "open").has_value());
        app.harness.run_until_settled(20);
        picture.write(app.harness);
    }
}

} // namespace
