// Pages that show a file other programs change follow it while they are
// open: another program's write wakes the window's own loop, which shows
// the new content without any input and without a timer.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <utility>
#include <string>

#include <gtest/gtest.h>

#include "areas/keyboard_shortcuts/shortcut_catalogue.hpp"
#include "desktop_policy/default_apps.hpp"
#include "pane_id.hpp"
#include "real_window.hpp"
#include "settings_store/hardware/shortcuts.hpp"

namespace settings {
namespace {

using namespace real_window;
using settings_store::hardware::KeyChord;
using settings_store::hardware::ShortcutConfig;

class FollowedFiles : public RealWindowTest {
protected:
    std::filesystem::path config() const { return home_.path() / "config" / "vesk"; }

    // Opens the section; answers once the page has painted `shown`.
    bool open(std::string_view slug, std::string_view shown)
    {
        const auto section = PaneId::from_slug(slug);
        if (!section)
            return false;
        if (!loop_->on_loop([&](Runtime& runtime) { dynamic_cast<SettingsApp&>(runtime.root()).select_pane(*section); }))
            return false;
        return loop_->wait_for_text(shown).has_value();
    }
};

TEST_F(FollowedFiles, KeyboardShortcutsShowAChordAnotherProgramStored)
{
    start({1280, 1400});
    if (!loop_)
        return;
    ASSERT_TRUE(open("keyboard_shortcuts", "Super+Space"));
    const auto* search = areas::keyboard_shortcuts::shortcut_by_id("shortcuts.search");
    ASSERT_NE(search, nullptr);
    // Another program (the desktop's own panel) binds search elsewhere; the
    // window is left alone until its own loop wakes for the change.
    const auto chord = KeyChord::parse("Ctrl+Alt+F9");
    ASSERT_TRUE(chord);
    const std::string text = chord->display();
    ASSERT_FALSE(loop_->last_frame().shows(text));
    const auto before = loop_->last_frame().number;
    auto written = ShortcutConfig::change_binding_at(
        config() / "shortcuts.json", search->action,
        [&](const ShortcutConfig&) -> vesk::Result<std::optional<KeyChord>> { return chord; });
    ASSERT_TRUE(written) << written.error().text;
    auto shown = loop_->wait_for_frame(
        [&](const vesk_ui::testing::PaintedFrame& frame) { return frame.number > before && frame.shows(text); });
    EXPECT_TRUE(shown) << "the page still shows what it read when it opened";
}

TEST_F(FollowedFiles, AppsAndFilesShowADefaultAnotherProgramChose)
{
    // Two viewers of a kind of file in the user's application registry (its
    // row first on the page); the first opens it until a choice is made.
    for (auto [id, name] : {std::pair{"org.example.alpha", "Alpha Viewer"}, std::pair{"org.example.beta", "Beta Viewer"}}) {
        const auto folder = home_.path() / "data" / "vesk" / "apps" / id;
        std::filesystem::create_directories(folder);
        std::ofstream(folder / "manifest.json") << R"({"display_name": ")" << name
                                                << R"(", "entrypoint": {"gui_bin": "bin/viewer"}, "file_extensions": ["aaa"]})";
    }
    start({1280, 1400});
    if (!loop_)
        return;
    ASSERT_TRUE(open("default-apps", "Alpha Viewer"));
    ASSERT_FALSE(loop_->last_frame().shows("Beta Viewer"));
    const auto before = loop_->last_frame().number;
    auto written = desktop_policy::PersonalDefaults::change_choice_at(
        config() / "default-apps.json", *desktop_policy::ResourceKind::parse("ext:aaa"),
        [](const desktop_policy::PersonalDefaults&) -> vesk::Result<std::optional<std::string>> {
            return std::optional<std::string>("org.example.beta");
        });
    ASSERT_TRUE(written) << written.error().text;
    auto shown = loop_->wait_for_frame([&](const vesk_ui::testing::PaintedFrame& frame) {
        return frame.number > before && frame.shows("Beta Viewer");
    });
    EXPECT_TRUE(shown) << "the page still shows what it read when it opened";
}

} // namespace
} // namespace settings
