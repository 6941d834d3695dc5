/*
 * Checks keyboard shortcuts, the vim navigation setting and keyboard layout lists, both as values
 * and as stored files. A change reads the stored document, alters one member and writes the rest
 * back as it was; its result tells whether anything was written. A file that does not read makes
 * load_at and the change functions fail, while load falls back to the defaults. Tests that use
 * default paths point XDG_CONFIG_HOME at a temporary directory first. In debug builds the last
 * test checks that reading on the interface thread ends the process.
 */
#include "settings_store/hardware/input.hpp"
#include "settings_store/hardware/shortcuts.hpp"

#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "base/interface_thread.hpp"
#include "base/read_file.hpp"
#include "test_support.hpp"

namespace {

using namespace settings_store::hardware;

TEST(KeyChord, ParseAndDisplay)
{
    struct Case {
        const char* text;
        const char* display; // nullptr: refused
    };
    // Accepted text is brought to one spelling: aliases are replaced and modifiers put in a fixed
    // order, so "shift+super+/" shows as "Super+Shift+/". "Ctrl++" has the plus sign itself as its
    // key, whereas "Super+" and "+A" have an empty part. Function keys such as F1 may stand
    // without a modifier; letters and Space may not.
    const Case cases[] = {
        {"Super+Space", "Super+Space"},
        {"shift+super+/", "Super+Shift+/"},
        {"Control+Alt+Del", "Ctrl+Alt+Delete"},
        {"meta+a", "Super+A"},
        {"Super+page_up", "Super+PageUp"},
        {"Ctrl++", "Ctrl++"},
        {"F1", "F1"},
        {"super+f12", "Super+F12"},
        {"Super+Shift+?", "Super+Shift+?"},
        {"A", nullptr},           // would take plain typing
        {"Space", nullptr},
        {"F25", nullptr},
        {"F0", nullptr},
        {"Super+", nullptr},
        {"+A", nullptr},
        {"Super+Super+A", nullptr},
        {"Hyper+A", nullptr},
        {"Super+NoSuchKey", nullptr},
        {"Super+é", nullptr},
        {"", nullptr},
    };
    for (const auto& c : cases) {
        auto chord = KeyChord::parse(c.text);
        if (!c.display) {
            EXPECT_FALSE(chord) << c.text;
            continue;
        }
        ASSERT_TRUE(chord) << c.text;
        EXPECT_EQ(chord->display(), c.display) << c.text;
        // The displayed form must parse to the same chord, because it is also the form stored in
        // files.
        EXPECT_EQ(KeyChord::parse(chord->display()), chord) << c.text;
    }
}

TEST(ShortcutConfig, DefaultsBindEveryActionOnce)
{
    auto defaults = ShortcutConfig::defaults();
    // Together with the pairwise comparison below, this shows that there are as many different
    // chords as actions.
    EXPECT_EQ(defaults.bindings.size(), shortcut_action_count);
    EXPECT_EQ(defaults.chord(4)->display(), "Super+Shift+/");
    for (auto& [action, chord] : defaults.bindings)
        for (auto& [other, other_chord] : defaults.bindings)
            EXPECT_TRUE(action == other || !(chord == other_chord)) << chord.display();
}

TEST(ShortcutConfig, SetRefusesAChordOfAnotherActionAndUnknownActions)
{
    auto config = ShortcutConfig::defaults();
    // On a conflict, set returns the action that already holds the chord and changes nothing:
    // Super+Space belongs to action 0, so action 1 keeps Super+O. An empty result means the chord
    // was set.
    EXPECT_EQ(config.set(1, *KeyChord::parse("Super+Space")), std::optional<std::uint8_t>(0));
    EXPECT_EQ(config.chord(1)->display(), "Super+O");
    EXPECT_EQ(config.set(1, *KeyChord::parse("Super+O")), std::nullopt); // its own chord again
    EXPECT_EQ(config.set(1, *KeyChord::parse("Super+Shift+O")), std::nullopt);
    EXPECT_EQ(config.chord(1)->display(), "Super+Shift+O");
    // An unknown action comes back as its own number, so the caller sees a refusal here too.
    EXPECT_EQ(config.set(21, *KeyChord::parse("Super+Q")), std::optional<std::uint8_t>(21));
}

// What `change_binding_at` is asked to bind, decided on nothing but the
// chord.
ShortcutConfig::DecideBinding bind_chord(std::optional<std::string> text)
{
    // Captures the text by value, since the decision runs after this function has returned.
    return [text](const ShortcutConfig&) -> vesk::Result<std::optional<KeyChord>> {
        // An empty chord asks for the action to be unbound.
        if (!text)
            return std::optional<KeyChord>();
        return KeyChord::parse(*text);
    };
}

TEST(ShortcutConfig, ChangesAndLoadsThroughTheConfigurationRoot)
{
    settings_store::testing::TempDir dir;
    settings_store::testing::ScopedEnv xdg("XDG_CONFIG_HOME", dir.path().string());
    EXPECT_EQ(ShortcutConfig::load(), ShortcutConfig::defaults());

    // The path follows the environment, so it must be asked for after the variable is set.
    const auto file = *ShortcutConfig::path();
    EXPECT_EQ(ShortcutConfig::change_binding_at(file, 0, bind_chord("Super+K")), vesk::Result<bool>(true));
    EXPECT_EQ(ShortcutConfig::change_binding_at(file, 2, bind_chord(std::nullopt)), vesk::Result<bool>(true));
    auto config = ShortcutConfig::defaults();
    config.set(0, *KeyChord::parse("Super+K"));
    // An unbound action has no entry in `bindings`, which is what the file written above must load
    // as.
    config.bindings.erase(2);
    EXPECT_EQ(ShortcutConfig::load(), config);

    // An action the file leaves out keeps its default; unknown names are a
    // newer desktop's and are skipped.
    std::ofstream(file) << R"({"bindings":{"search":"Super+J","teleport":"Super+T"}})";
    auto partial = ShortcutConfig::load();
    EXPECT_EQ(partial.chord(0)->display(), "Super+J");
    EXPECT_EQ(partial.chord(1)->display(), "Super+O");

    // In order: a letter without a modifier, a number for a chord, a list for the bindings, and a
    // document cut short. load_at reports each one, while load turns it into the defaults.
    for (const char* bad : {R"({"bindings":{"search":"J"}})", R"({"bindings":{"search":1}})", R"({"bindings":[]})", "{"}) {
        std::ofstream(file) << bad;
        EXPECT_FALSE(ShortcutConfig::load_at(file)) << bad;
        EXPECT_EQ(ShortcutConfig::load(), ShortcutConfig::defaults()) << bad;
    }
}

// One binding changes; what a newer desktop or another program stored in
// the file stays, and a change to the binding in force writes nothing.
TEST(ShortcutConfig, AChangeWritesOnlyItsBinding)
{
    settings_store::testing::TempDir dir;
    const auto file = dir.path() / "shortcuts.json";
    const std::string stored =
        R"({"bindings":{"zz.action-of-a-newer-desktop":"Super+Z","search":"Super+J"},"other.program":{"kept":[1]}})";
    std::ofstream(file) << stored;

    struct Case {
        const char* name;
        std::uint8_t action;
        std::optional<std::string> chord;
        bool written;
        const char* after; // the document as stored after
    };
    // The cases share one file and run in order, each starting from what the one before left; the
    // last still has the Super+K of the third. Super+O is already the default of action 1, so
    // asking for it writes nothing. Unbinding stores null, because simply leaving the name out
    // would bring the default back.
    const Case cases[] = {
        {"the chord in force", 0, "Super+J", false, stored.c_str()},
        {"a default not written out", 1, "Super+O", false, stored.c_str()},
        {"a new chord",
         0, "Super+K", true,
         R"({"bindings":{"zz.action-of-a-newer-desktop":"Super+Z","search":"Super+K"},"other.program":{"kept":[1]}})"},
        {"an unbound action",
         1, std::nullopt, true,
         R"({"bindings":{"zz.action-of-a-newer-desktop":"Super+Z","search":"Super+K","overview":null},"other.program":{"kept":[1]}})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto written = ShortcutConfig::change_binding_at(file, c.action, bind_chord(c.chord));
        ASSERT_TRUE(written) << written.error().text;
        EXPECT_EQ(*written, c.written);
        // Comparing parsed documents ignores spacing, but ordered_json still compares the order of
        // the members.
        EXPECT_EQ(nlohmann::ordered_json::parse(vesk::read_file(file).value()),
                  nlohmann::ordered_json::parse(c.after));
    }
}

// The decision is made on the file as stored, and its refusal, like a file
// that does not read, writes nothing.
TEST(ShortcutConfig, ARefusedOrUnreadableChangeWritesNothing)
{
    settings_store::testing::TempDir dir;
    const auto file = dir.path() / "shortcuts.json";
    std::ofstream(file) << R"({"bindings":{"search":"Super+J"}})";
    // The callback receives the bindings as stored, Super+J for action 0 and not the default
    // Super+Space, so it can judge conflicts with what is really in the file.
    auto refused = ShortcutConfig::change_binding_at(file, 1, [](const ShortcutConfig& stored) -> vesk::Result<std::optional<KeyChord>> {
        EXPECT_EQ(stored.chord(0)->display(), "Super+J");
        return vesk::fail("Super+J is already used by Open search");
    });
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().text, "Super+J is already used by Open search");
    EXPECT_EQ(vesk::read_file(file).value(), R"({"bindings":{"search":"Super+J"}})");

    // Valid JSON, but a number is no chord. Writing the new binding over it would lose what was
    // stored, so the change must fail.
    const std::string unreadable = R"({"bindings":{"search":1},"zz":true})";
    std::ofstream(file) << unreadable;
    auto failed = ShortcutConfig::change_binding_at(file, 0, bind_chord("Super+K"));
    ASSERT_FALSE(failed);
    // Only the start is fixed; the text in the brackets is the reader's own reason.
    EXPECT_TRUE(failed.error().text.starts_with("the stored keyboard shortcuts could not be read (")) << failed.error().text;
    EXPECT_EQ(vesk::read_file(file).value(), unreadable);
}

TEST(DesktopControlsConfig, ChangesOnlyItsMemberAndReadsDefaults)
{
    settings_store::testing::TempDir dir;
    settings_store::testing::ScopedEnv xdg("XDG_CONFIG_HOME", dir.path().string());
    EXPECT_FALSE(DesktopControlsConfig::load().vim_navigation);
    const auto file = *DesktopControlsConfig::path();
    // True means that the file was written. Asking again for the value in force gives false, which
    // is a success and not a failure.
    EXPECT_EQ(DesktopControlsConfig::change_vim_navigation_at(file, true), vesk::Result<bool>(true));
    EXPECT_TRUE(DesktopControlsConfig::load().vim_navigation);
    EXPECT_EQ(DesktopControlsConfig::change_vim_navigation_at(file, true), vesk::Result<bool>(false));

    std::ofstream(file) << R"({"zz.newer":{"a":1},"vim_navigation":true,"tail":2})";
    EXPECT_EQ(DesktopControlsConfig::change_vim_navigation_at(file, false), vesk::Result<bool>(true));
    EXPECT_EQ(nlohmann::ordered_json::parse(vesk::read_file(file).value()),
              nlohmann::ordered_json::parse(R"({"zz.newer":{"a":1},"vim_navigation":false,"tail":2})"));

    // A value of the wrong type reads as the default in load, but a change refuses to replace it.
    std::ofstream(file) << R"({"vim_navigation":"yes"})";
    EXPECT_FALSE(DesktopControlsConfig::load().vim_navigation);
    EXPECT_FALSE(DesktopControlsConfig::change_vim_navigation_at(file, true));
    EXPECT_EQ(vesk::read_file(file).value(), R"({"vim_navigation":"yes"})");
}

TEST(KeyboardInputSource, Parse)
{
    EXPECT_EQ(KeyboardInputSource::parse("us").value().identifier(), "us");
    EXPECT_EQ(KeyboardInputSource::parse("de:nodeadkeys").value().variant, "nodeadkeys");
    EXPECT_EQ(KeyboardInputSource::parse("us:Sundeadkeys").value().identifier(), "us:Sundeadkeys");
    // An identifier is a layout, optionally followed by one colon and a variant. Refused here are
    // empty parts, a layout in capitals, a second colon, and spaces or other punctuation. The
    // variant may contain capitals, as "us:Sundeadkeys" above shows.
    for (const char* bad : {"", "US", "us:", ":intl", "us intl", "us:a:b", "us;rm -rf", "../x"})
        EXPECT_FALSE(KeyboardInputSource::parse(bad)) << bad;
}

TEST(RichInputConfig, NormaliseSources)
{
    struct Case {
        std::string active;
        std::vector<std::string> sources;
        std::string want_active;
        std::vector<std::string> want_sources;
    };
    // Invalid and repeated sources are dropped, an active layout missing from the list goes to the
    // front, and an invalid active one gives way to the first source. With nothing usable the
    // result is "us". At most four remain: when "it" is active in fifth place it takes the fourth
    // place from "es", so the active layout is never the one cut.
    const Case cases[] = {
        {"us", {"us", "de"}, "us", {"us", "de"}},
        {"fr", {"us", "de"}, "fr", {"fr", "us", "de"}},
        {"BAD", {"us", "de"}, "us", {"us", "de"}},
        {"de", {"us", "us", "bad id", "de"}, "de", {"us", "de"}},
        {"", {}, "us", {"us"}},
        {"it", {"us", "de", "fr", "es", "it"}, "it", {"us", "de", "fr", "it"}},
        {"us", {"us", "de", "fr", "es", "it"}, "us", {"us", "de", "fr", "es"}},
    };
    for (const auto& c : cases) {
        RichInputConfig config{.keyboard_layout = c.active, .keyboard_layouts = c.sources};
        config.normalise_sources();
        EXPECT_EQ(config.keyboard_layout, c.want_active) << c.active;
        EXPECT_EQ(config.keyboard_layouts, c.want_sources) << c.active;
    }
}

#ifndef NDEBUG
// The window reads these files beside its interface thread: a reading made
// on it ends a debug or test process, naming the reader and the file.
TEST(StoredShortcutsDeathTest, NoReadingIsMadeOnTheInterfaceThread)
{
    // This style runs the test binary again for each death check and does not go on from a bare
    // fork, which suits a process that may have other threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    settings_store::testing::TempDir dir;
    settings_store::testing::ScopedEnv config("XDG_CONFIG_HOME", dir.path().string());
    struct Case {
        std::function<void()> read;
        const char* said;
    };
    // Patterns skip over the directory and match the file name only. The space after "load" keeps
    // a message from load_at from matching, so each case proves which function was named.
    const Case cases[] = {
        {[&] { (void)ShortcutConfig::load_at(dir.path() / "shortcuts.json"); },
         "ShortcutConfig::load_at .*shortcuts.json would block the interface thread"},
        {[] { (void)ShortcutConfig::load(); }, "ShortcutConfig::load .*shortcuts.json would block"},
        {[&] { (void)DesktopControlsConfig::load_at(dir.path() / "desktop-controls.json"); },
         "DesktopControlsConfig::load_at .*desktop-controls.json would block the interface thread"},
        {[] { (void)DesktopControlsConfig::load(); }, "DesktopControlsConfig::load .*desktop-controls.json would block"},
    };
    // The mark is set inside the checked statement, so it exists only in the child process and the
    // test's own thread stays unmarked.
    for (const auto& c : cases)
        EXPECT_DEATH(
            {
                vesk::InterfaceThreadMark mark;
                c.read();
            },
            c.said);
}
#endif

} // namespace
