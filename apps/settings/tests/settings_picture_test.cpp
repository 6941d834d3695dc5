#include "test_support.hpp"

#include <cstdlib>
#include <gtest/gtest.h>

namespace {

// Writes the picture of the Network page that the README shows, tall enough
// for every sidebar row: VESK_SETTINGS_SCREENSHOT=docs/settings-network.png.
TEST(SettingsPicture, NetworkPageWithTheWholeSidebar)
{
    const char* target = std::getenv("VESK_SETTINGS_SCREENSHOT");
    if (target == nullptr || *target == '\0')
        GTEST_SKIP() << "set VESK_SETTINGS_SCREENSHOT to write the picture";
    auto options = settings::testing::AppHarness::default_options();
    options.viewport = vesk_ui::Viewport{1280.0, 1160.0, 1.0f, 1.0f};
    settings::testing::AppHarness app({}, options);
    app.harness.run_until_settled();
    auto written = app.harness.render_png(target);
    ASSERT_TRUE(written) << written.error().text;
}

} // namespace
