#include "pictures.hpp"

#include "pane_id.hpp"
#include "panes/bluetooth/bluetooth_backend.hpp"

namespace {

using settings::testing::Picture;

// The README's first picture: the Network page with every sidebar row in an
// 800 px high window, docs/settings-network.png.
TEST(SettingsPicture, NetworkPageWithTheWholeSidebar)
{
    VESK_SKIP_UNLESS_WRITING_PICTURES();
    settings::testing::write_section_pictures(settings::sections::network, {Picture{"settings-network.png"}});
}

// The Bluetooth page over the seed machine with the headset's details open:
// docs/bluetooth-pane.png, docs/panes/bluetooth-dark.png and -2x.png.
TEST(SettingsPicture, BluetoothPage)
{
    VESK_SKIP_UNLESS_WRITING_PICTURES();
    auto pictures = settings::testing::pane_pictures("bluetooth");
    pictures.front().file = "bluetooth-pane.png";
    const std::string headset = "/org/bluez/hci0/dev_38_18_4C_5E_21_A7";
    settings::testing::write_section_pictures(settings::PaneId(1), pictures, [&](vesk_ui::testing::Harness& harness) {
        // The devices come from the page's first reading, off the interface
        // thread: the row is there once it is in.
        const std::string details = "settings.bluetooth.details." + settings::panes::bluetooth_device_id(headset);
        ASSERT_TRUE(harness.run_until([&] { return harness.find_by_id(details) != nullptr; }));
        ASSERT_TRUE(harness.click_id(details));
    });
}

// A small screen at 150 %: the side bar fills the window, and a page chosen
// fills it under the way back. docs/small-sidebar.png, docs/small-page.png.
TEST(SettingsPicture, SmallScreenShowsTheSideBarThenThePage)
{
    VESK_SKIP_UNLESS_WRITING_PICTURES();
    Picture side_bar{"small-sidebar.png"};
    side_bar.width = 800.0;
    side_bar.height = 600.0;
    side_bar.ui_scale = 1.5f;
    Picture page = side_bar;
    page.file = "small-page.png";
    settings::testing::write_section_pictures(settings::sections::devices_sync, {page});
    settings::testing::write_section_pictures(settings::sections::devices_sync, {side_bar},
                                              [](vesk_ui::testing::Harness& harness) {
                                                  ASSERT_TRUE(harness.click_id("shell.back"));
                                              });
}

} // namespace
