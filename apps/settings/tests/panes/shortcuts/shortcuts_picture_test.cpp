// The Keyboard Shortcuts page with the desktop's shipped chords,
// in the light theme, the dark theme and at twice the density:
// VESK_SETTINGS_PICTURES=docs writes docs/panes/keyboard_shortcuts.png,
// keyboard_shortcuts-dark.png and keyboard_shortcuts-2x.png.

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "test_support.hpp"

namespace {

TEST(ShortcutsPicture, Page)
{
    const char* folder = std::getenv("VESK_SETTINGS_PICTURES");
    // An empty value counts as unset, so a run without a folder skips and writes no files.
    if (folder == nullptr || *folder == '\0')
        GTEST_SKIP() << "set VESK_SETTINGS_PICTURES to the docs folder to write the pictures";
    struct Picture {
        const char* file;
        vesk_ui::Theme theme;
        float display_scale;
    };
    const Picture pictures[] = {{"panes/keyboard_shortcuts.png", vesk_ui::Theme::light(), 1.0f},
                                {"panes/keyboard_shortcuts-dark.png", vesk_ui::Theme::dark(), 1.0f},
                                {"panes/keyboard_shortcuts-2x.png", vesk_ui::Theme::light(), 2.0f}};
    for (const auto& picture : pictures) {
        // A new home and harness for each picture keep one from affecting the next. The home is
        // declared first, so it exists before the application is made and is destroyed after the
        // harness.
        settings::testing::IsolatedHome home;
        auto options = settings::testing::AppHarness::default_options();
        // Only the last number differs between pictures: 2.0 for the third, 1.0 for the others,
        // over the same 1280 by 800 size.
        options.viewport = vesk_ui::Viewport{1280.0, 800.0, 1.0f, picture.display_scale};
        options.theme = picture.theme;
        vesk_ui::testing::Harness harness(
            [&]() -> vesk_ui::WidgetBox {
                auto made = settings::testing::make_test_app();
                // Selected before the application is handed to the harness, so no other page has
                // to be left first.
                made->select_pane(settings::sections::keyboard_shortcuts);
                return made;
            },
            options);
        harness.run_until_settled(20);
        const auto path = std::filesystem::path(folder) / picture.file;
        std::filesystem::create_directories(path.parent_path());
        auto written = harness.render_png(path);
        // A failed write ends the test here, leaving the later pictures unwritten.
        ASSERT_TRUE(written) << written.error().text;
    }
}

} // namespace
