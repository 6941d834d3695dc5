// Pages that show a file other programs change follow it while they are
// open: another program's write wakes the window's own loop, which shows
// the new content without any input and without a timer.
#include <chrono>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "areas/keyboard_shortcuts/shortcut_catalogue.hpp"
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

} // namespace
} // namespace settings
