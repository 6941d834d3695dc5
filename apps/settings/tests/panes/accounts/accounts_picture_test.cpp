// The External Accounts page with three accounts, in the light theme, the
// dark theme and at twice the density: VESK_SETTINGS_PICTURES=docs writes
// docs/panes/external_accounts.png, external_accounts-dark.png and
// external_accounts-2x.png.

#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

#include "account_seed.hpp"
#include "test_support.hpp"

namespace {

TEST(AccountsPicture, Page)
{
    // An unset variable and an empty one both skip the test. The null check has to come first,
    // because the second test reads the character.
    const char* folder = std::getenv("VESK_SETTINGS_PICTURES");
    if (folder == nullptr || *folder == '\0')
        GTEST_SKIP() << "set VESK_SETTINGS_PICTURES to the docs folder to write the pictures";
    struct Picture {
        const char* file;
        vesk_ui::Theme theme;
        float display_scale;
    };
    // The third picture differs from the first only in display scale; the viewport keeps the same
    // 1280 by 800 size for all of them.
    const Picture pictures[] = {{"panes/external_accounts.png", vesk_ui::Theme::light(), 1.0f},
                                {"panes/external_accounts-dark.png", vesk_ui::Theme::dark(), 1.0f},
                                {"panes/external_accounts-2x.png", vesk_ui::Theme::light(), 2.0f}};
    for (const auto& picture : pictures) {
        // Each picture gets a home of its own, filled with the accounts before the application is
        // made. The home is declared ahead of the harness, so it is also removed after it.
        settings::testing::IsolatedHome home;
        settings::testing::seed_accounts();
        auto options = settings::testing::AppHarness::default_options();
        options.viewport = vesk_ui::Viewport{1280.0, 800.0, 1.0f, picture.display_scale};
        options.theme = picture.theme;
        vesk_ui::testing::Harness harness(
            [&]() -> vesk_ui::WidgetBox {
                auto made = settings::testing::make_test_app();
                made->select_pane(settings::sections::external_accounts);
                return made;
            },
            options);
        harness.run_until_settled(20);
        const auto path = std::filesystem::path(folder) / picture.file;
        // The folder may not exist yet, so it is made before the picture is written.
        std::filesystem::create_directories(path.parent_path());
        auto written = harness.render_png(path);
        // A failed write ends the test with the error's text, and the remaining pictures are not
        // tried.
        ASSERT_TRUE(written) << written.error().text;
    }
}

} // namespace
