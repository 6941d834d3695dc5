// The Printers page over the seed machine after a search for printers, in
// the light theme, the dark theme and at twice the density:
// VESK_SETTINGS_PICTURES=docs writes docs/panes/printers.png,
// docs/panes/printers-dark.png and docs/panes/printers-2x.png.

#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

#include "panes/printers/printer_keys.hpp"
#include "panes/printers/printers_pane.hpp"
#include "printers_fixture.hpp"
#include "test_support.hpp"

namespace {

using settings::panes::PrintersPane;

void settle(vesk_ui::testing::Harness& harness)
{
    for (int round = 0; round < 20; ++round) {
        harness.run_until_settled(20);
        auto found = harness.find_by_type("PrintersPane");
        ASSERT_FALSE(found.empty());
        auto* pane = dynamic_cast<PrintersPane*>(found.front());
        if (!pane->model().refreshing() && !pane->model().discovering())
            return;
        ASSERT_TRUE(pane->model().wait_for_workers(printers_fixture::worker_limit));
    }
}

TEST(PrintersPicture, Page)
{
    const char* folder = std::getenv("VESK_SETTINGS_PICTURES");
    if (folder == nullptr || *folder == '\0')
        GTEST_SKIP() << "set VESK_SETTINGS_PICTURES to the docs folder to write the pictures";
    struct Picture {
        const char* file;
        vesk_ui::Theme theme;
        float display_scale;
    };
    const Picture pictures[] = {{"panes/printers.png", vesk_ui::Theme::light(), 1.0f},
                                {"panes/printers-dark.png", vesk_ui::Theme::dark(), 1.0f},
                                {"panes/printers-2x.png", vesk_ui::Theme::light(), 2.0f}};
    for (const auto& picture : pictures) {
        auto options = settings::testing::AppHarness::default_options();
        options.viewport = vesk_ui::Viewport{1280.0, 800.0, 1.0f, picture.display_scale};
        options.theme = picture.theme;
        settings::testing::AppHarness app([](settings::SettingsApp& a) { a.select_pane(settings::sections::printers); },
                                          options);
        settle(app.harness);
        ASSERT_TRUE(app.harness.click_id(std::string(settings::panes::printer_keys::discover)));
        settle(app.harness);
        const auto path = std::filesystem::path(folder) / picture.file;
        std::filesystem::create_directories(path.parent_path());
        auto written = app.harness.render_png(path);
        ASSERT_TRUE(written) << written.error().text;
    }
}

} // namespace
