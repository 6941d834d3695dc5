#include "test_support.hpp"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>

#include "pane_id.hpp"
#include "panes/bluetooth/bluetooth_backend.hpp"

namespace {

// Writes the picture of the Network page that the README shows, with every
// sidebar row in an 800 px high window: VESK_SETTINGS_SCREENSHOT=docs/settings-network.png.
TEST(SettingsPicture, NetworkPageWithTheWholeSidebar)
{
    const char* target = std::getenv("VESK_SETTINGS_SCREENSHOT");
    if (target == nullptr || *target == '\0')
        GTEST_SKIP() << "set VESK_SETTINGS_SCREENSHOT to write the picture";
    auto options = settings::testing::AppHarness::default_options();
    options.viewport = vesk_ui::Viewport{1280.0, 800.0, 1.0f, 1.0f};
    settings::testing::AppHarness app({}, options);
    app.harness.run_until_settled();
    auto written = app.harness.render_png(target);
    ASSERT_TRUE(written) << written.error().text;
}

// The Bluetooth page over the seed machine with the headset's details
// open, in the light theme, the dark theme and on a display of twice the
// density: VESK_SETTINGS_PICTURES=docs writes docs/bluetooth-pane.png,
// docs/panes/bluetooth-dark.png and docs/panes/bluetooth-2x.png.
TEST(SettingsPicture, BluetoothPage)
{
    const char* folder = std::getenv("VESK_SETTINGS_PICTURES");
    if (folder == nullptr || *folder == '\0')
        GTEST_SKIP() << "set VESK_SETTINGS_PICTURES to the docs folder to write the pictures";
    struct Picture {
        const char* file;
        vesk_ui::Theme theme;
        float display_scale;
    };
    const Picture pictures[] = {{"bluetooth-pane.png", vesk_ui::Theme::light(), 1.0f},
                                {"panes/bluetooth-dark.png", vesk_ui::Theme::dark(), 1.0f},
                                {"panes/bluetooth-2x.png", vesk_ui::Theme::light(), 2.0f}};
    const std::string headset = "/org/bluez/hci0/dev_38_18_4C_5E_21_A7";
    for (const auto& picture : pictures) {
        auto options = settings::testing::AppHarness::default_options();
        options.viewport = vesk_ui::Viewport{1280.0, 800.0, 1.0f, picture.display_scale};
        options.theme = picture.theme;
        settings::testing::AppHarness app([](settings::SettingsApp& a) { a.select_pane(settings::PaneId(1)); },
                                          options);
        app.harness.run_until_settled(20);
        ASSERT_TRUE(app.harness.click_id("settings.bluetooth.details." +
                                         settings::panes::bluetooth_device_id(headset)));
        app.harness.run_until_settled(20);
        const auto path = std::filesystem::path(folder) / picture.file;
        std::filesystem::create_directories(path.parent_path());
        auto written = app.harness.render_png(path);
        ASSERT_TRUE(written) << written.error().text;
    }
}

} // namespace
