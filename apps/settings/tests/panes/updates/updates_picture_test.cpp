// The Updates page over the seed machine after an update check staged the
// next image, in the light theme, the dark theme and at twice the density:
// VESK_SETTINGS_PICTURES=docs writes docs/panes/updates.png,
// docs/panes/updates-dark.png and docs/panes/updates-2x.png.

#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

#include "actions/operation_kind.hpp"
#include "panes/updates/updates_pane.hpp"
#include "test_support.hpp"
#include "updates_fixture.hpp"

namespace {

using settings::panes::UpdatesPane;

void settle(vesk_ui::testing::Harness& harness)
{
    for (int round = 0; round < 40; ++round) {
        harness.run_until_settled(20);
        auto found = harness.find_by_type("UpdatesPane");
        ASSERT_FALSE(found.empty());
        auto* pane = dynamic_cast<UpdatesPane*>(found.front());
        if (!pane->model().busy())
            return;
        ASSERT_TRUE(pane->model().wait_for_workers(updates_fixture::worker_limit));
    }
}

TEST(UpdatesPicture, Page)
{
    const char* folder = std::getenv("VESK_SETTINGS_PICTURES");
    if (folder == nullptr || *folder == '\0')
        GTEST_SKIP() << "set VESK_SETTINGS_PICTURES to the docs folder to write the pictures";
    struct Picture {
        const char* file;
        vesk_ui::Theme theme;
        float display_scale;
    };
    const Picture pictures[] = {{"panes/updates.png", vesk_ui::Theme::light(), 1.0f},
                                {"panes/updates-dark.png", vesk_ui::Theme::dark(), 1.0f},
                                {"panes/updates-2x.png", vesk_ui::Theme::light(), 2.0f}};
    for (const auto& picture : pictures) {
        settings::testing::IsolatedHome home;
        updates_fixture::UpdatesMachine system;
        auto options = settings::testing::AppHarness::default_options();
        // Tall enough for the whole page, from the status to the way back.
        options.viewport = vesk_ui::Viewport{1280.0, 1900.0, 1.0f, picture.display_scale};
        options.theme = picture.theme;
        vesk_ui::testing::Harness harness(
            [&]() -> vesk_ui::WidgetBox {
                auto made = settings::SettingsApp::create_over(system.machine());
                made->select_pane(settings::sections::updates);
                return made;
            },
            options);
        settle(harness);
        auto started = harness.start_operation(settings::actions::operation_kind::effect, "settings.update-operation",
                                               R"("Check")");
        settle(harness);
        (void)harness.poll(started.handle);
        settle(harness);
        const auto path = std::filesystem::path(folder) / picture.file;
        std::filesystem::create_directories(path.parent_path());
        auto written = harness.render_png(path);
        ASSERT_TRUE(written) << written.error().text;
    }
}

} // namespace
