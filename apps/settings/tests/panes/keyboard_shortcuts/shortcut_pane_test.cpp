// The Keyboard Shortcuts pane through the real application: chords recorded
// with the recorder by key events, refusals with their reason, preference
// changes from the action host while the pane is open, and the stored
// configurations.

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "base/read_file.hpp"
#include "panes/shared/form_fields.hpp"
#include "areas/keyboard_shortcuts/shortcut_catalogue.hpp"
#include "panes/keyboard_shortcuts/shortcut_pane.hpp"
#include "settings_store/document_lock.hpp"
#include "settings_store/hardware/shortcuts.hpp"
#include "test_support.hpp"
#include "vesk_ui/widgets/shortcut_recorder.hpp"
#include "vesk_ui/widgets/toggle.hpp"
#include "widgets/boxed_list.hpp"

namespace {

namespace fs = std::filesystem;

std::string personal_fixture_text(const fs::path& file) { return vesk::read_file(file).value_or("<unread>"); }
using settings_store::hardware::DesktopControlsConfig;
using settings_store::hardware::KeyChord;
using settings_store::hardware::ShortcutConfig;

vesk_ui::testing::HarnessOptions tall()
{
    auto options = settings::testing::AppHarness::default_options();
    options.viewport = vesk_ui::Viewport{1280.0, 2000.0, 1.0f, 1.0f};
    return options;
}

class ShortcutsApp : public ::testing::Test {
protected:
    ShortcutsApp()
        : harness(
              [this]() -> vesk_ui::WidgetBox {
                  auto made = settings::testing::make_test_app();
                  app = made.get();
                  return made;
              },
              tall())
    {
        harness.run_until_settled(20);
        EXPECT_TRUE(harness.start_action("settings.section:keyboard_shortcuts", "open").has_value());
        harness.run_until_settled(20);
    }

    fs::path config() const { return home.path() / "config" / "vesk"; }
    // The stored chord of a store action, as the compositor would read it.
    std::string stored(std::uint8_t action) const
    {
        auto loaded = ShortcutConfig::load_at(config() / "shortcuts.json");
        if (!loaded)
            return "<none stored>";
        const KeyChord* chord = loaded->chord(action);
        return chord ? chord->display() : std::string();
    }

    settings::panes::ShortcutPane& pane()
    {
        auto found = harness.find_by_type("ShortcutPane");
        EXPECT_EQ(found.size(), 1u);
        return *dynamic_cast<settings::panes::ShortcutPane*>(found.front());
    }
    vesk_ui::ShortcutRecorder& recorder(std::string_view id)
    {
        auto* found = dynamic_cast<vesk_ui::ShortcutRecorder*>(harness.find_by_id(id));
        EXPECT_NE(found, nullptr) << id;
        return *found;
    }
    // Clicks the recorder, then presses the key as a person would.
    void record(std::string_view id, vesk_ui::Event key)
    {
        ASSERT_TRUE(harness.click_id(id)) << id;
        ASSERT_TRUE(recorder(id).is_recording()) << id;
        harness.send(key);
        settle();
    }
    // Frames until every change on its way to its store has its answer.
    void settle() { ASSERT_TRUE(settings::testing::settle_executor(harness, *app)); }
    std::string status() { return pane().status_line().value_or(""); }
    std::optional<bool> error_mark(std::string_view id)
    {
        return settings::panes::fields::read_bool(pane().form(), std::string(id) + ".error");
    }
    // What the host's caller is told, once the change has its answer.
    std::string set_through_host(std::string_view verb, std::string chord)
    {
        auto started = harness.start_action("settings.section:keyboard_shortcuts", verb,
                                            vesk_actions::ActionArgs{}.with("choice", std::move(chord)));
        if (!started)
            return "refused: " + started.error().text;
        return settings::testing::ended_in_words(harness, *started);
    }

    settings::testing::IsolatedHome home;
    settings::SettingsApp* app = nullptr;
    vesk_ui::testing::Harness harness;
};

const vesk_ui::Modifiers super{.super = true};

TEST_F(ShortcutsApp, ShowsTheDesktopsShortcutsInTwoCards)
{
    EXPECT_EQ(recorder("shortcuts.search").current(), "Super+Space");
    EXPECT_EQ(recorder("shortcuts.search").default_shortcut(), "Super+Space");
    // The cards and the rows in them, in order.
    std::vector<std::pair<std::string, std::vector<std::string>>> cards;
    std::function<void(vesk_ui::Widget&, std::vector<std::string>&)> ids = [&](vesk_ui::Widget& w,
                                                                               std::vector<std::string>& out) {
        if (auto id = w.widget_id(); id && id->starts_with("shortcuts."))
            out.push_back(*id);
        for (auto* child : w.children_mut())
            ids(*child, out);
    };
    for (auto* widget : harness.find_by_type("BoxedList")) {
        std::vector<std::string> rows;
        ids(*widget, rows);
        cards.emplace_back(dynamic_cast<settings::widgets::BoxedList*>(widget)->heading().value_or(""), rows);
    }
    ASSERT_EQ(cards.size(), 2u);
    EXPECT_EQ(cards[0].first, "System");
    EXPECT_EQ(cards[0].second.back(), "shortcuts.help");
    EXPECT_EQ(cards[1].first, "Desktop navigation");
    ASSERT_GE(cards[1].second.size(), 2u);
    EXPECT_EQ(cards[1].second[0], "shortcuts.vim_mode");
    EXPECT_EQ(cards[1].second[1], "shortcuts.focus_previous_window");
    // Each recorder reads with its title.
    const std::string tree = harness.accessibility_json();
    for (const auto& [id, title] : settings::areas::keyboard_shortcuts::shortcut_titles())
        EXPECT_NE(tree.find("\"" + std::string(title) + "\""), std::string::npos) << title;
    EXPECT_NE(tree.find("\"Vim navigation (H J K L)\""), std::string::npos);
}

TEST_F(ShortcutsApp, RecordingAChordStoresIt)
{
    record("shortcuts.search", vesk_ui::Event::character("k", super));
    EXPECT_EQ(stored(0), "Super+K");
    EXPECT_EQ(pane().configuration().chord(0)->display(), "Super+K");
    EXPECT_EQ(recorder("shortcuts.search").current(), "Super+K");
    EXPECT_EQ(status(), "Open search is now Super+K.");
    EXPECT_EQ(error_mark("shortcuts.search"), false);
    // The other shortcuts are written as they were.
    EXPECT_EQ(stored(1), "Super+O");
    // Recording the chord already in force changes nothing.
    record("shortcuts.search", vesk_ui::Event::character("k", super));
    EXPECT_EQ(stored(0), "Super+K");
}

TEST_F(ShortcutsApp, RefusedRecordingsSayWhyAndChangeNothing)
{
    struct Case {
        vesk_ui::Event key;
        std::string status;
    };
    const Case cases[] = {
        {vesk_ui::Event::character("o", super),
         "Could not set the Open search shortcut: Super+O is already used by Workspace overview"},
        // Taken by an action the pane does not list.
        {vesk_ui::Event::key_press(vesk_ui::Key::ArrowUp, {.shift = true, .super = true}),
         "Could not set the Open search shortcut: Super+Shift+Up is already used by Move window previous strip"},
        {vesk_ui::Event::character("a"),
         "Could not set the Open search shortcut: A needs a modifier (Super, Ctrl, Alt or Shift); only function "
         "keys work alone"},
    };
    for (const auto& c : cases) {
        record("shortcuts.search", c.key);
        EXPECT_EQ(status(), c.status);
        EXPECT_EQ(error_mark("shortcuts.search"), true);
        EXPECT_EQ(recorder("shortcuts.search").current(), "Super+Space");
        EXPECT_FALSE(fs::exists(config() / "shortcuts.json"));
    }
    // A function key alone is a shortcut.
    record("shortcuts.search", vesk_ui::Event::key_press(vesk_ui::function_key(5)));
    EXPECT_EQ(stored(0), "F5");
    EXPECT_EQ(error_mark("shortcuts.search"), false);
}

TEST_F(ShortcutsApp, PreferenceChangesFromTheHostWhileOpen)
{
    EXPECT_EQ(set_through_host("search", "Super+K"), "completed: Open search shortcut set to Super+K.");
    EXPECT_EQ(stored(0), "Super+K");
    // The recorder follows, and the next frames do not take its older text
    // for a new recording that would undo the change.
    harness.run_until_settled(20);
    EXPECT_EQ(recorder("shortcuts.search").current(), "Super+K");
    EXPECT_EQ(settings::panes::fields::read_text(pane().form(), "shortcuts.search.edit"), "Super+K");
    EXPECT_EQ(stored(0), "Super+K");
    // Asked again, it is said to be so already.
    EXPECT_EQ(set_through_host("search", "super+k"), "completed: Open search shortcut is already Super+K.");

    // Refused by the store, on the shortcuts as stored: the caller hears
    // why, and the page says it too.
    struct Refused {
        std::string chord;
        std::string failure;
    };
    const Refused refused[] = {
        {"Super+O", "Super+O is already used by Workspace overview"},
        {"Q", "Q needs a modifier (Super, Ctrl, Alt or Shift); only function keys work alone"},
        {"Super+Nope", "\"Super+Nope\" is not a key chord"},
    };
    for (const auto& r : refused) {
        EXPECT_EQ(set_through_host("search", r.chord), "failed: " + r.failure);
        EXPECT_NE(status().find(r.failure), std::string::npos) << status();
        EXPECT_EQ(error_mark("shortcuts.search"), true);
        EXPECT_EQ(stored(0), "Super+K");
        EXPECT_EQ(settings::panes::fields::read_text(pane().form(), "shortcuts.search"), "Super+K");
        EXPECT_EQ(recorder("shortcuts.search").current(), "Super+K");
    }

    // The vim switch, through the host and by mouse.
    auto vim = harness.start_action("settings.section:keyboard_shortcuts", "vim-mode");
    ASSERT_TRUE(vim.has_value());
    EXPECT_EQ(settings::testing::ended_in_words(harness, *vim), "completed: Vim navigation (H J K L) turned on.");
    EXPECT_TRUE(DesktopControlsConfig::load_at(config() / "desktop-controls.json")->vim_navigation);
    EXPECT_TRUE(dynamic_cast<vesk_ui::Toggle*>(harness.find_by_id("shortcuts.vim_mode"))->value());
    ASSERT_TRUE(harness.click_id("shortcuts.vim_mode"));
    settle();
    EXPECT_FALSE(DesktopControlsConfig::load_at(config() / "desktop-controls.json")->vim_navigation);
    EXPECT_FALSE(dynamic_cast<vesk_ui::Toggle*>(harness.find_by_id("shortcuts.vim_mode"))->value());
}

TEST_F(ShortcutsApp, VimSwitchFromTheHostTurnsBothWaysAndIsOfferedAsInForce)
{
    struct Step {
        const char* offered;
        const char* answer; // said when the pane is closed
        bool stored;
    };
    const Step steps[] = {
        {"Turn on Vim-style desktop navigation", "Vim navigation (H J K L) turned on.", true},
        {"Turn off Vim-style desktop navigation", "Vim navigation (H J K L) turned off.", false},
    };
    for (const bool pane_open : {false, true}) {
        ASSERT_TRUE(harness.start_action(pane_open ? "settings.section:keyboard_shortcuts" : "settings.section:about",
                                         "open")
                        .has_value());
        harness.run_until_settled(20);
        for (const auto& step : steps) {
            SCOPED_TRACE(std::string(step.answer) + (pane_open ? " with the pane open" : " with the pane closed"));
            // As a caller asks: answered from the file as stored when it asked.
            const auto section = harness.resolve("settings.section:keyboard_shortcuts");
            ASSERT_TRUE(section.has_value());
            ASSERT_NE(section->find_action("vim-mode"), nullptr);
            EXPECT_EQ(section->find_action("vim-mode")->label, step.offered);
            auto vim = harness.start_action("settings.section:keyboard_shortcuts", "vim-mode");
            ASSERT_TRUE(vim.has_value());
            const std::string said = settings::testing::ended_in_words(harness, *vim);
            ASSERT_TRUE(said.starts_with("completed: ")) << said;
            if (!pane_open) {
                EXPECT_EQ(said, "completed: " + std::string(step.answer));
            }
            EXPECT_EQ(DesktopControlsConfig::load_at(config() / "desktop-controls.json")->vim_navigation, step.stored);
        }
    }
}

TEST_F(ShortcutsApp, AChordWhoseSaveFailedIsNotWrittenLater)
{
    // Another program holds the file's lock past the store's wait: the file
    // cannot be replaced. (The page follows the file itself, so it is not
    // damaged here: the page would say so and offer no recorder.)
    fs::create_directories(config());
    {
        auto held = settings_store::lock_document(config() / "shortcuts.json");
        ASSERT_TRUE(held) << held.error().text;
        record("shortcuts.search", vesk_ui::Event::character("k", super));
    }
    EXPECT_EQ(status().rfind("Could not set the Open search shortcut: shortcuts.json is being changed by another program", 0), 0u)
        << status();
    EXPECT_EQ(pane().configuration().chord(0)->display(), "Super+Space");
    EXPECT_EQ(recorder("shortcuts.search").current(), "Super+Space");
    EXPECT_EQ(error_mark("shortcuts.search"), true);

    record("shortcuts.overview", vesk_ui::Event::character("j", super));
    EXPECT_EQ(stored(1), "Super+J");
    EXPECT_EQ(stored(0), "Super+Space");
}

// Another program's bindings, of actions a newer desktop knows, and its own
// members in the file stay through a change made on the page; the change is
// decided on the file as stored, so a chord another program took meanwhile
// is refused rather than bound twice.
TEST_F(ShortcutsApp, ARecordedChordChangesOnlyItsBindingInTheFileAsStored)
{
    fs::create_directories(config());
    std::ofstream(config() / "shortcuts.json")
        << R"({"bindings":{"zz.action-of-a-newer-desktop":"Super+Z","overview":"Super+K"},"other.program":{"kept":1}})";
    record("shortcuts.search", vesk_ui::Event::character("k", super));
    EXPECT_EQ(status(), "Could not set the Open search shortcut: Super+K is already used by Workspace overview");
    EXPECT_EQ(recorder("shortcuts.search").current(), "Super+Space");

    record("shortcuts.search", vesk_ui::Event::character("j", super));
    EXPECT_EQ(status(), "Open search is now Super+J.");
    EXPECT_EQ(nlohmann::ordered_json::parse(vesk::read_file(config() / "shortcuts.json").value()),
              nlohmann::ordered_json::parse(R"({"bindings":{"zz.action-of-a-newer-desktop":"Super+Z",)"
                                            R"("overview":"Super+K","search":"Super+J"},"other.program":{"kept":1}})"));
}

// Each file is read as the page opens: one that does not read is said over
// the page, and its controls are shown without being offered, as no change
// of them could be stored; the other file's controls stay offered. The
// catalogue offers what the page offers.
TEST_F(ShortcutsApp, AFileThatDoesNotReadIsSaidAndItsControlsAreNotOffered)
{
    struct Case {
        std::string file;
        std::string text;
        std::string said;
        bool recorders_offered;
        bool vim_offered;
    };
    const Case cases[] = {
        {"shortcuts.json", "{not json", "Your saved keyboard shortcuts could not be read", false, true},
        {"desktop-controls.json", R"({"vim_navigation": 3})", "Your saved desktop controls could not be read", true,
         false},
    };
    fs::create_directories(config());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        std::ofstream(config() / c.file) << c.text;
        ASSERT_TRUE(harness.start_action("settings.section:about", "open").has_value());
        ASSERT_TRUE(harness.start_action("settings.section:keyboard_shortcuts", "open").has_value());
        settle();
        ASSERT_TRUE(pane().read());
        EXPECT_NE(harness.accessibility_json().find(c.said), std::string::npos);
        EXPECT_EQ(recorder("shortcuts.search").is_unavailable(), !c.recorders_offered);
        EXPECT_EQ(recorder("shortcuts.search").current(), "Super+Space");
        EXPECT_EQ(harness.find_by_id("shortcuts.vim_mode")->is_enabled(), c.vim_offered);
        // The catalogue offers no change of it either, and says why.
        const auto section = harness.resolve("settings.section:keyboard_shortcuts");
        ASSERT_TRUE(section.has_value());
        EXPECT_EQ(section->find_action("search") != nullptr, c.recorders_offered);
        EXPECT_EQ(section->find_action("vim-mode") != nullptr, c.vim_offered);
        const auto* status = section->find("settings.keyboard-shortcuts-status");
        ASSERT_NE(status, nullptr);
        EXPECT_NE(status->title.find(c.said), std::string::npos) << status->title;
        // A caller asking for what is not offered hears why.
        const auto asked = harness.start_action("settings.section:keyboard_shortcuts",
                                                c.recorders_offered ? "vim-mode" : "search");
        ASSERT_FALSE(asked.has_value());
        EXPECT_NE(asked.error().text.find(status->title), std::string::npos) << asked.error().text;
        EXPECT_EQ(personal_fixture_text(config() / c.file), c.text);
        fs::remove(config() / c.file);
    }
}

// The catalogue answers a caller from the file as stored when it asked, also
// when another program changed it while the window was open.
TEST_F(ShortcutsApp, TheVimSwitchIsOfferedAsAnotherProgramStoredIt)
{
    fs::create_directories(config());
    for (const bool on : {true, false, true}) {
        std::ofstream(config() / "desktop-controls.json")
            << nlohmann::json{{"vim_navigation", on}, {"other.program", {{"kept", 1}}}}.dump();
        const auto section = harness.resolve("settings.section:keyboard_shortcuts");
        ASSERT_TRUE(section.has_value());
        ASSERT_NE(section->find_action("vim-mode"), nullptr);
        EXPECT_EQ(section->find_action("vim-mode")->label,
                  on ? "Turn off Vim-style desktop navigation" : "Turn on Vim-style desktop navigation");
    }
}

TEST(ShortcutChordCheck, TextsAndOwners)
{
    const auto config = ShortcutConfig::defaults();
    using settings::areas::keyboard_shortcuts::check_chord;
    EXPECT_EQ(check_chord(config, 0, "super+k")->display(), "Super+K");
    EXPECT_EQ(check_chord(config, 0, "Super+Page Up").error().text, "Super+PageUp is already used by Previous workspace");
    EXPECT_EQ(check_chord(config, 0, "F1")->display(), "F1");
    // Its own chord is no conflict.
    EXPECT_EQ(check_chord(config, 1, "Super+O")->display(), "Super+O");
}

} // namespace
