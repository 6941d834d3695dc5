// The Region & Formats page over the seed machine, in the light theme, the dark
// theme and at twice the density: VESK_SETTINGS_PICTURES=docs writes
// docs/panes/region_formats.png, docs/panes/region_formats-dark.png and
// docs/panes/region_formats-2x.png.

#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

#include "test_support.hpp"

namespace {

TEST(RegionPicture, Page)
{
    const char* folder = std::getenv("VESK_SETTINGS_PICTURES");
    // A variable set to an empty text counts as unset, since the pictures would otherwise land
    // relative to the working directory.
    if (folder == nullptr || *folder == '\0')
        GTEST_SKIP() << "set VESK_SETTINGS_PICTURES to the docs folder to write the pictures";
    struct Picture {
        const char* file;
        vesk_ui::Theme theme;
        float display_scale;
    };
    const Picture pictures[] = {{"panes/region_formats.png", vesk_ui::Theme::light(), 1.0f},
                                {"panes/region_formats-dark.png", vesk_ui::Theme::dark(), 1.0f},
                                {"panes/region_formats-2x.png", vesk_ui::Theme::light(), 2.0f}};
    for (const auto& picture : pictures) {
        auto options = settings::testing::AppHarness::default_options();
        // The size stays 1280 by 800 for the three pictures and the density goes in as the last
        // argument, so the -2x picture differs from the light one in that alone.
        options.viewport = vesk_ui::Viewport{1280.0, 800.0, 1.0f, picture.display_scale};
        options.theme = picture.theme;
        // A new application is made for each picture, because the theme and viewport go in when it
        // is built.
        settings::testing::AppHarness app(
            [](settings::SettingsApp& a) { a.select_pane(settings::sections::region_formats); }, options);
        app.harness.run_until_settled(20);
        const auto path = std::filesystem::path(folder) / picture.file;
        // Existing folders are fine here; a folder that cannot be made throws and fails the test.
        std::filesystem::create_directories(path.parent_path());
        auto written = app.harness.render_png(path);
        ASSERT_TRUE(written) << written.error().text;
    }
}

} // namespace
