#include "settings_store/hardware/input.hpp"
#include "settings_store/hardware/shortcuts.hpp"

#include <fstream>
#include <gtest/gtest.h>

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
        EXPECT_EQ(KeyChord::parse(chord->display()), chord) << c.text;
    }
}

TEST(ShortcutConfig, DefaultsBindEveryActionOnce)
{
    auto defaults = ShortcutConfig::defaults();
    EXPECT_EQ(defaults.bindings.size(), shortcut_action_count);
    EXPECT_EQ(defaults.chord(4)->display(), "Super+Shift+/");
    for (auto& [action, chord] : defaults.bindings)
        for (auto& [other, other_chord] : defaults.bindings)
            EXPECT_TRUE(action == other || !(chord == other_chord)) << chord.display();
}

TEST(ShortcutConfig, SetRefusesAChordOfAnotherActionAndUnknownActions)
{
    auto config = ShortcutConfig::defaults();
    EXPECT_EQ(config.set(1, *KeyChord::parse("Super+Space")), std::optional<std::uint8_t>(0));
    EXPECT_EQ(config.chord(1)->display(), "Super+O");
    EXPECT_EQ(config.set(1, *KeyChord::parse("Super+O")), std::nullopt); // its own chord again
    EXPECT_EQ(config.set(1, *KeyChord::parse("Super+Shift+O")), std::nullopt);
    EXPECT_EQ(config.chord(1)->display(), "Super+Shift+O");
    EXPECT_EQ(config.set(21, *KeyChord::parse("Super+Q")), std::optional<std::uint8_t>(21));
}

TEST(ShortcutConfig, SavesAndLoadsThroughTheConfigurationRoot)
{
    settings_store::testing::TempDir dir;
    settings_store::testing::ScopedEnv xdg("XDG_CONFIG_HOME", dir.path().string());
    EXPECT_EQ(ShortcutConfig::load(), ShortcutConfig::defaults());

    auto config = ShortcutConfig::defaults();
    config.set(0, *KeyChord::parse("Super+K"));
    config.bindings.erase(2);
    ASSERT_TRUE(config.save());
    EXPECT_EQ(ShortcutConfig::load(), config);

    // An action the file leaves out keeps its default; unknown names are a
    // newer desktop's and are skipped.
    std::ofstream(*ShortcutConfig::path()) << R"({"bindings":{"search":"Super+J","teleport":"Super+T"}})";
    auto partial = ShortcutConfig::load();
    EXPECT_EQ(partial.chord(0)->display(), "Super+J");
    EXPECT_EQ(partial.chord(1)->display(), "Super+O");

    for (const char* bad : {R"({"bindings":{"search":"J"}})", R"({"bindings":{"search":1}})", R"({"bindings":[]})", "{"}) {
        std::ofstream(*ShortcutConfig::path()) << bad;
        EXPECT_FALSE(ShortcutConfig::load_at(*ShortcutConfig::path())) << bad;
        EXPECT_EQ(ShortcutConfig::load(), ShortcutConfig::defaults()) << bad;
    }
}

TEST(DesktopControlsConfig, RoundTripAndDefaults)
{
    settings_store::testing::TempDir dir;
    settings_store::testing::ScopedEnv xdg("XDG_CONFIG_HOME", dir.path().string());
    EXPECT_FALSE(DesktopControlsConfig::load().vim_navigation);
    ASSERT_TRUE(DesktopControlsConfig{.vim_navigation = true}.save());
    EXPECT_TRUE(DesktopControlsConfig::load().vim_navigation);
    std::ofstream(*DesktopControlsConfig::path()) << R"({"vim_navigation":"yes"})";
    EXPECT_FALSE(DesktopControlsConfig::load().vim_navigation);
}

TEST(KeyboardInputSource, Parse)
{
    EXPECT_EQ(KeyboardInputSource::parse("us").value().identifier(), "us");
    EXPECT_EQ(KeyboardInputSource::parse("de:nodeadkeys").value().variant, "nodeadkeys");
    EXPECT_EQ(KeyboardInputSource::parse("us:Sundeadkeys").value().identifier(), "us:Sundeadkeys");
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

} // namespace
