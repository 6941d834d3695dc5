// The Mouse & Keyboard pane through the real application: what it shows,
// its controls bound to the catalogue's actions, the input sources changed
// through the action host and through the pane, and the text-assistance
// switches stored in the settings store.

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "mouse_keyboard_fixture.hpp"
#include "panes/mouse_keyboard/mouse_keyboard_view.hpp"
#include "vesk_ui/widgets/button.hpp"
#include "vesk_ui/widgets/searchable_dropdown.hpp"
#include "vesk_ui/widgets/slider.hpp"
#include "widgets/message_strip.hpp"

namespace {

namespace fs = std::filesystem;
using mouse_keyboard_fixture::InputApp;
using settings::actions::input_operation_id;
using settings::actions::keyboard_source_operation_id;

// Replaces the whole file, making its directories first. The stream is a temporary and closes
// before the function returns, so an application started next reads the full text.
void write(const fs::path& file, std::string_view text)
{
    fs::create_directories(file.parent_path());
    std::ofstream(file) << text;
}

// Stores an input section before the application starts.
auto with_input(std::string input_json)
{
    // The text is pasted in unchecked, so it must be a complete JSON value:
    // {"keyboard_layout":"us"} becomes {"input":{"keyboard_layout":"us"}}. The returned function
    // owns its copy, because it runs after this call has ended.
    return [input_json = std::move(input_json)](const fs::path& config) {
        write(config / "settings.json", R"({"input":)" + input_json + "}");
    };
}

TEST(MouseKeyboardView, KeyRepeatAndComposeKeyAsShown)
{
    struct Case {
        std::optional<std::uint32_t> rate, delay;
        double expected;
        std::string hint;
    };
    // The slider is not a straight line over the rate: 30 keys per second sits at 0.5, where a
    // line from 8 to 60 would put it near 0.42. A rate of 0 is a stored choice meaning off and
    // differs from no rate at all.
    const Case cases[] = {
        {8, 500, 0.0, "8 keys per second \u00B7 starts after 500 ms"},
        {30, 250, 0.5, "30 keys per second \u00B7 starts after 250 ms"},
        {60, 200, 1.0, "60 keys per second \u00B7 starts after 200 ms"},
        {0, 500, 0.0, "Repeat is off \u2014 move the slider to turn it on"},
        {std::nullopt, 500, 0.3, "Faster repeat starts sooner"},
    };
    for (const auto& c : cases) {
        settings::prefs::InputPrefs input;
        // Set in all the cases to show when it counts: the slider takes this 0.3 only in the last
        // case, where no rate is stored. A stored rate, even 0, takes its place.
        input.key_repeat = 0.3;
        input.key_repeat_rate_hz = c.rate;
        input.key_repeat_delay_ms = c.delay;
        EXPECT_DOUBLE_EQ(settings::panes::mouse_keyboard::key_repeat_slider_value(input), c.expected) << c.hint;
        EXPECT_EQ(settings::panes::mouse_keyboard::key_repeat_hint(input), c.hint);
    }
    using settings::panes::mouse_keyboard::compose_key_label;
    EXPECT_EQ(compose_key_label(std::string("caps")), "Caps Lock");
    EXPECT_EQ(compose_key_label(std::string("rwin")), "Right Super");
    // A key name outside the known ones reads the same as no key, so an odd value in the file
    // still gets a label.
    EXPECT_EQ(compose_key_label(std::string("hyper")), "Disabled");
    EXPECT_EQ(compose_key_label(std::nullopt), "Disabled");
}

TEST(MouseKeyboardPane, ShowsTheStoredPreferencesWithNamedControls)
{
    // The null for the mouse counts as not stored, so that switch falls back to the true of
    // natural_scroll, while the touchpad's own false holds. The unknown "xx" stays in the list and
    // is not dropped on loading.
    InputApp input(with_input(R"({"keyboard_layout":"cz","keyboard_layouts":["us","cz","xx"],"compose_key":"caps",
                                  "natural_scroll":true,"mouse_natural_scroll":null,"touchpad_natural_scroll":false})"));
    EXPECT_EQ(input.app->current_pane().slug(), "mouse_keyboard");
    auto& pane = input.pane();
    EXPECT_EQ(pane.input().keyboard_layouts, (std::vector<std::string>{"us", "cz", "xx"}));

    auto& active = input.control<vesk_ui::Dropdown>("input.layout");
    // A source the rules do not list is shown by its id.
    EXPECT_EQ(active.options(), (std::vector<std::string>{"English (US)", "Czech", "xx"}));
    // The index counts within the configured sources, not within all the layouts of the rules
    // file: cz is second of us, cz, xx.
    EXPECT_EQ(active.selected(), 1);
    EXPECT_EQ(input.control<vesk_ui::Dropdown>("input.compose_key").selected(), 3); // Caps Lock
    // A stored touchpad value wins over the legacy one; without one the
    // legacy value shows.
    EXPECT_FALSE(input.control<vesk_ui::Toggle>("input.touchpad_natural_scroll").value());
    EXPECT_TRUE(input.control<vesk_ui::Toggle>("input.mouse_natural_scroll").value());

    // The first source cannot move up, the last cannot move down.
    EXPECT_FALSE(input.control<vesk_ui::Button>("input.source.0.up").is_enabled());
    EXPECT_TRUE(input.control<vesk_ui::Button>("input.source.0.down").is_enabled());
    EXPECT_TRUE(input.control<vesk_ui::Button>("input.source.2.up").is_enabled());
    EXPECT_FALSE(input.control<vesk_ui::Button>("input.source.2.down").is_enabled());
    EXPECT_TRUE(input.control<vesk_ui::Button>("input.source.1.remove").is_enabled());

    // Every control reads with a name in the accessibility tree.
    const std::string tree = input.harness.accessibility_json();
    // The quotes are part of the search, so a name must be a whole string in the tree; "Mouse
    // speed" would not be found inside a longer label. "Remove Czech" shows that the remove button
    // takes its name from the source it acts on.
    for (std::string_view name :
         {"Active input source", "Key repeat speed", "Compose key", "Check spelling while typing",
          "Auto-correct obvious misspellings", "Move input source up", "Move input source down", "Remove Czech",
          "Add a language or layout", "Touchpad speed", "Mouse speed", "Tap to click", "Tap-and-drag",
          "Disable while typing", "Touchpad gestures", "Left-handed", "Middle-button emulation", "Acceleration"})
        EXPECT_NE(tree.find("\"" + std::string(name) + "\""), std::string::npos) << name;
}

TEST(MouseKeyboardPane, SourceLimitAndSingleSource)
{
    {
        // Four sources fill the limit, and the picker is then absent, not just disabled. It is
        // looked up directly because control() reports a missing widget as a failure.
        InputApp input(with_input(R"({"keyboard_layout":"us","keyboard_layouts":["us","cz","be","bepo"]})"));
        EXPECT_EQ(input.harness.find_by_id("input.source.add_picker"), nullptr);
        EXPECT_TRUE(input.shows(
            "Up to four input sources can be active at once, matching the interoperable XKB group limit."));
    }
    {
        InputApp input;
        // One source: nothing to remove; the picker offers every other layout
        // in the list's order.
        EXPECT_FALSE(input.control<vesk_ui::Button>("input.source.0.remove").is_enabled());
        auto& picker = input.control<vesk_ui::SearchableDropdown>("input.source.add_picker");
        EXPECT_EQ(picker.options().front(), "Belgian");
        // The small rules file has seven distinct ids: us, us:dvorak, us:plain, cz, cz:bksl, be
        // and bepo. Leaving out the configured us gives six; the repeated us entry adds nothing.
        EXPECT_EQ(picker.options().size(), 6u);
    }
}

// A rules file of `count` layouts named "l000" on, described "Layout 000"
// on, and Swedish among them.
auto with_many_layouts(std::size_t count)
{
    // Runs as the fixture's `before` step. The fixture's rules root is built first, so
    // VESK_SYSTEM_ROOT is already set and names a temporary directory; the small evdev.xml there
    // is replaced before the application starts.
    return [count](const fs::path&) {
        std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<xkbConfigRegistry><layoutList>";
        auto layout = [&](const std::string& name, const std::string& description) {
            xml += "<layout><configItem><name>" + name + "</name><description>" + description +
                   "</description></configItem></layout>";
        };
        layout("us", "English (US)");
        layout("se", "Swedish");
        // Padding to three digits keeps text order equal to number order for up to 1000 layouts: 7
        // becomes "Layout 007" and sorts before "Layout 010".
        for (std::size_t i = 0; i < count; ++i)
            layout(fmt::format("l{:03}", i), fmt::format("Layout {:03}", i));
        xml += "</layoutList></xkbConfigRegistry>\n";
        write(fs::path(std::getenv("VESK_SYSTEM_ROOT")) / "usr/share/X11/xkb/rules/evdev.xml", xml);
    };
}

TEST(MouseKeyboardPane, EveryLayoutOfALongListIsAddedWithTheKeyboardAlone)
{
    // The file lists 602 layouts: us, se and l000 to l599. With no stored preferences only us is
    // configured, which leaves 601 to offer.
    InputApp input(with_many_layouts(600));
    auto& picker = input.control<vesk_ui::SearchableDropdown>("input.source.add_picker");
    // Every layout but the configured one is offered.
    EXPECT_EQ(picker.options().size(), 601u);
    // This reference serves only up to the first change. Adding a source can rebuild the pane's
    // controls, so the later checks ask the runtime which widget has the focus.
    input.harness.runtime().focus(&picker);
    // The last one in the list (Swedish sorts after "Layout ..."), by moving
    // to the end of the list.
    input.harness.press_key(vesk_ui::Key::Enter);
    input.harness.press_key(vesk_ui::Key::End);
    input.harness.press_key(vesk_ui::Key::Enter);
    input.settle();
    EXPECT_EQ(input.stored().keyboard_layouts, (std::vector<std::string>{"us", "se"}));
    // Another, by typing its name; the keyboard stays on the picker.
    ASSERT_NE(input.harness.runtime().focused(), nullptr);
    EXPECT_EQ(input.harness.runtime().focused()->widget_id(), "input.source.add_picker");
    // Typing starts on the focused picker without opening it first. The lower-case text still
    // finds "Layout 599", so the search ignores case, and the full number leaves a single match.
    input.harness.type_text("layout 599");
    input.harness.press_key(vesk_ui::Key::Enter);
    input.settle();
    EXPECT_EQ(input.stored().keyboard_layouts, (std::vector<std::string>{"us", "se", "l599"}));
}

TEST(MouseKeyboardPane, AButtonPressedWithTheKeyboardKeepsTheFocusAcrossTheRebuild)
{
    // Three sources keep the first one's down button enabled in both passes: Space turns us, cz,
    // be into cz, us, be, and Enter turns it back.
    InputApp input(with_input(R"({"keyboard_layout":"us","keyboard_layouts":["us","cz","be"]})"));
    for (vesk_ui::Key key : {vesk_ui::Key::Space, vesk_ui::Key::Enter}) {
        // Fetched again in each pass, because the change made in the pass before rebuilds the pane
        // and the old button may be gone.
        auto& down = input.control<vesk_ui::Button>("input.source.0.down");
        input.harness.runtime().focus(&down);
        const auto before = input.stored().keyboard_layouts;
        input.harness.press_key(key);
        input.settle();
        EXPECT_NE(input.stored().keyboard_layouts, before);
        vesk_ui::Widget* focused = input.harness.runtime().focused();
        ASSERT_NE(focused, nullptr);
        EXPECT_EQ(focused->widget_id(), "input.source.0.down");
        // Matching ids alone would also pass for a leftover of the old page. Comparing pointers
        // shows that the focus is on the button in the current tree.
        EXPECT_EQ(focused, input.harness.find_by_id("input.source.0.down"));
    }
}

// The stored sources and the active one, taken together as one comparable state, so that two ways
// of making the same change can be checked step by step.
struct Sources {
    std::vector<std::string> list;
    std::string active;
    friend bool operator==(const Sources&, const Sources&) = default;
    // Called by GoogleTest when a comparison fails. The active source gets a star: cz and be with
    // be active print as "cz be* ".
    friend void PrintTo(const Sources& s, std::ostream* out)
    {
        for (const auto& id : s.list)
            *out << id << (id == s.active ? "* " : " ");
    }
};

// Reads the settings file anew, so it reports what was saved and not what the pane shows.
Sources sources_of(const InputApp& input)
{
    auto stored = input.stored();
    return {stored.keyboard_layouts, stored.keyboard_layout};
}

TEST(MouseKeyboardPane, SourcesChangedThroughTheHostAndThePaneEndAlike)
{
    // From us alone the lists run: us, cz; then us, cz, be; MoveUp at 2 gives us, be, cz; Remove
    // at 0 gives be, cz; MoveDown at 0 gives cz, be.
    std::vector<Sources> by_host;
    {
        InputApp input;
        const char* steps[] = {
            R"({"Add":{"label":"Czech"}})", R"({"Add":{"label":"Belgian"}})", R"({"MoveUp":{"index":2}})",
            R"({"Remove":{"index":0}})",    R"({"MoveDown":{"index":0}})",
        };
        for (const char* step : steps) {
            // Searching backwards from position 0 can match only at the start, so this tests the
            // prefix and leaves the rest of the message open. A refused step reads "failed: " and
            // is caught here, with its payload printed.
            EXPECT_EQ(InputApp::message_of(input.run(keyboard_source_operation_id, step)).rfind("completed: ", 0), 0u)
                << step;
            by_host.push_back(sources_of(input));
        }
    }
    std::vector<Sources> by_pane;
    {
        InputApp input;
        // Finds the picker and the label's place again for each choice, since adding a layout
        // takes it off the offered list and shifts the indexes after it. A failed ASSERT leaves
        // only this lambda, not the test.
        auto pick = [&](std::string_view label) {
            auto& picker = input.control<vesk_ui::SearchableDropdown>("input.source.add_picker");
            const auto& options = picker.options();
            auto at = std::find(options.begin(), options.end(), label);
            ASSERT_NE(at, options.end()) << label;
            ASSERT_TRUE(picker.select(static_cast<std::size_t>(at - options.begin())));
            input.settle();
        };
        auto click = [&](std::string_view id) {
            ASSERT_TRUE(input.harness.click_id(id)) << id;
            input.settle();
        };
        pick("Czech");
        by_pane.push_back(sources_of(input));
        pick("Belgian");
        by_pane.push_back(sources_of(input));
        // The ids hold positions, not layouts: 2 is Belgian here, 0 is us in the next click, and 0
        // is be in the last. They match the indexes in the host's payloads.
        click("input.source.2.up");
        by_pane.push_back(sources_of(input));
        click("input.source.0.remove");
        by_pane.push_back(sources_of(input));
        click("input.source.0.down");
        by_pane.push_back(sources_of(input));
        // The pane shows the result.
        EXPECT_EQ(input.pane().input().keyboard_layouts, (std::vector<std::string>{"cz", "be"}));
    }
    // The states after all five steps are compared, not only the last, so two paths that part and
    // meet again would still fail.
    EXPECT_EQ(by_pane, by_host);
    ASSERT_EQ(by_host.size(), 5u);
    EXPECT_EQ(by_host.back(), (Sources{{"cz", "be"}, "be"}));
}

TEST(MouseKeyboardPane, RefusedChangesLeaveTheFileAloneAndAreShown)
{
    InputApp input(with_input(R"({"keyboard_layout":"us","keyboard_layouts":["us","cz"]})"));
    // The raw text is kept, so even a rewrite with equal values but other spacing would count as a
    // change.
    const std::string before = [&] {
        std::ifstream in(input.settings_file());
        return std::string(std::istreambuf_iterator<char>(in), {});
    }();
    struct Case {
        std::string_view action;
        std::string_view payload;
        std::string_view failure;
    };
    // These payloads are well formed and are refused for their values, after the operation has
    // started. The keyboard source case must stay last, because the status line checked below
    // holds the latest refusal and names input sources.
    const Case cases[] = {
        {input_operation_id, R"({"SetKeyRepeat":{"value":1.5}})", "input value must be between 0.0 and 1.0"},
        {input_operation_id, R"({"SetActiveSource":{"label":"Klingon"}})",
         "keyboard input source is no longer installed"},
        {input_operation_id, R"({"SetComposeKey":{"key":"Hyper"}})", "unsupported compose key"},
        {keyboard_source_operation_id, R"({"MoveUp":{"index":0}})", "keyboard input source can no longer move up"},
    };
    for (const auto& c : cases) {
        // The operation's own message is the bare reason; the words "Could not change input
        // sources: " are added on the pane's status line.
        EXPECT_EQ(InputApp::message_of(input.run(c.action, c.payload)), "failed: " + std::string(c.failure));
        std::ifstream in(input.settings_file());
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), before) << c.payload;
    }
    // The last refusal is on the pane's status line.
    ASSERT_TRUE(input.pane().status_line().has_value());
    EXPECT_EQ(*input.pane().status_line(),
              "Could not change input sources: keyboard input source can no longer move up");
    // A malformed payload is refused at the start.
    auto started = input.harness.start_operation(1, input_operation_id, R"({"SetKeyRepeat":{"value":"fast"}})");
    // The harness is called directly because run() records a failure when an operation does not
    // start. Here the value has the wrong type, so there is nothing to poll, unlike the 1.5 above,
    // which is a number and fails later.
    EXPECT_TRUE(std::holds_alternative<vesk_ui::StartOutcome::Failed>(started.outcome.value));
}

TEST(MouseKeyboardPane, ControlsChangeThePreferences)
{
    InputApp input;
    // By mouse.
    ASSERT_TRUE(input.harness.click_id("input.left_handed"));
    input.settle();
    EXPECT_TRUE(input.stored().left_handed);
    // The control is looked up again after settling, so this reads the switch as the page now has
    // it, next to the stored value.
    EXPECT_TRUE(input.control<vesk_ui::Toggle>("input.left_handed").value());
    // By keyboard: Space on the focused switch.
    auto& tap = input.control<vesk_ui::Toggle>("input.tap_click");
    ASSERT_TRUE(input.harness.runtime().focus(&tap));
    input.harness.press_key(vesk_ui::Key::Space);
    input.settle();
    // Nothing was stored, and one press turned the setting off, so tapping to click is on by
    // default.
    EXPECT_FALSE(input.stored().tap_to_click);
    // A slider step.
    auto& speed = input.control<vesk_ui::Slider>("input.mouse_pointer_speed");
    ASSERT_TRUE(input.harness.runtime().focus(&speed));
    input.harness.press_key(vesk_ui::Key::End);
    input.settle();
    // End takes the slider to the top of its range. The stored speed is optional, so this also
    // shows that a value is now present.
    EXPECT_EQ(input.stored().mouse_pointer_speed, std::optional<double>(1.0));
    // A choice.
    ASSERT_TRUE(input.control<vesk_ui::Dropdown>("input.accel_profile").select(1));
    input.settle();
    EXPECT_EQ(input.stored().accel_profile, "flat");
    EXPECT_EQ(input.control<vesk_ui::Dropdown>("input.accel_profile").selected(), 1);
}

TEST(MouseKeyboardPane, SavingOneTextAssistanceFlagKeepsTheOther)
{
    InputApp input([](const fs::path& config) {
        write(config / "settings.json", R"({"text_assistance":{"check_spelling":false,"auto_correct":true}})");
    });
    EXPECT_FALSE(input.control<vesk_ui::Toggle>("text.check_spelling").value());
    // The switch, by mouse.
    ASSERT_TRUE(input.harness.click_id("text.auto_correct"));
    input.settle();
    // The whole section is compared. The stored false for spelling differs from the default, which
    // is on, so a save that filled in defaults for the untouched flag would show here.
    EXPECT_EQ(input.stored_section("text_assistance"),
              nlohmann::json::parse(R"({"check_spelling":false,"auto_correct":false})"));
    // Through the action host while the pane is open.
    auto started = input.harness.start_action("settings.section:mouse_keyboard", "spell-checking",
                                              vesk_actions::ActionArgs{}.with("value", true));
    ASSERT_TRUE(started.has_value());
    EXPECT_EQ(settings::testing::ended_in_words(input.harness, *started),
              "completed: Check spelling while typing turned on.");
    // The operation has ended by now, but the open pane still needs frames to take up the new
    // value before its switch is read.
    input.settle();
    EXPECT_EQ(input.stored_section("text_assistance"),
              nlohmann::json::parse(R"({"check_spelling":true,"auto_correct":false})"));
    EXPECT_TRUE(input.control<vesk_ui::Toggle>("text.check_spelling").value());
}

TEST(MouseKeyboardPane, AFailedTextAssistanceSaveIsShownAndTheSwitchReturns)
{
    // The application starts with a readable state and both switches on; the file is broken only
    // afterwards, so the trouble first shows when a change is saved.
    InputApp input;
    // A document that cannot be read is never written over.
    write(input.settings_file(), "{ not json");
    ASSERT_TRUE(input.harness.click_id("text.check_spelling"));
    input.settle();
    // The page says why in its own line, also once the window's reading of
    // the unreadable file has built the page again under its notice.
    const auto said_why = [&] {
        // Looks for the window's notice first and gives false until it is there. Without that, the
        // check could pass on the page as it was before the rebuild and miss a message lost in it.
        bool rebuilt = false;
        for (auto* widget : input.harness.find_by_type("Text"))
            rebuilt = rebuilt || dynamic_cast<vesk_ui::Text*>(widget)->text.find("until settings.json reads again") !=
                                     std::string::npos;
        if (!rebuilt)
            return false;
        for (auto* widget : input.harness.find_by_type("MessageStrip"))
            for (auto* banner : dynamic_cast<settings::widgets::MessageStrip*>(widget)->banners())
                if (banner->text().starts_with("Could not change ") &&
                    banner->text().find("settings.json") != std::string::npos)
                    return true;
        return false;
    };
    // Frames run until both texts are on the page together. If that does not happen, the pane's
    // status line is printed to help tell which one is absent.
    EXPECT_TRUE(input.harness.run_until(said_why)) << input.pane().status_line().value_or("(no line of its own)");
    EXPECT_TRUE(input.control<vesk_ui::Toggle>("text.check_spelling").value());
    // The form behind the switch must go back as well, or the next rebuild would show the value
    // that was not saved.
    EXPECT_EQ(settings::panes::fields::read_bool(input.pane().form(), "text.check_spelling"), true);

    // The action host learns the failure too.
    auto started = input.harness.start_action("settings.section:mouse_keyboard", "auto-correct",
                                              vesk_actions::ActionArgs{}.with("value", false));
    ASSERT_TRUE(started.has_value());
    const std::string failed = settings::testing::ended_in_words(input.harness, *started);
    EXPECT_EQ(failed.rfind("failed: settings.json does not read as JSON", 0), 0u) << failed;
    input.settle();
    EXPECT_TRUE(input.control<vesk_ui::Toggle>("text.auto_correct").value());
    std::ifstream in(input.settings_file());
    // Two saves have failed by now, one from the pane and one from the host, and the broken text
    // is still exactly as written.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "{ not json");
}

} // namespace
