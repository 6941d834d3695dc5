// The Mouse & Keyboard page over the seed machine with two input sources,
//:
// VESK_SETTINGS_PICTURES=docs writes docs/panes/mouse_keyboard.png,
// mouse_keyboard-dark.png and mouse_keyboard-2x.png.

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "pictures.hpp"
#include "test_support.hpp"

namespace {

// One pass per picture that pane_pictures names; the viewport comes from the picture's own
// options, so the page content is the same in them all.
TEST(MouseKeyboardPicture, Page)
{
    VESK_SKIP_UNLESS_WRITING_PICTURES();
    for (const auto& picture : settings::testing::pane_pictures("mouse_keyboard")) {
        settings::testing::IsolatedHome home;
        const auto config = home.path() / "config" / "vesk";
        std::filesystem::create_directories(config);
        // The temporary stream closes at the end of this statement, so both sources and the
        // compose key are on disk before the harness makes the application.
        std::ofstream(config / "settings.json")
            << R"({"input":{"keyboard_layout":"us","keyboard_layouts":["us","de"],"compose_key":"ralt"}})";
        vesk_ui::testing::Harness harness(
            [&]() -> vesk_ui::WidgetBox {
                auto made = settings::testing::make_test_app();
                made->select_pane(settings::sections::mouse_keyboard);
                return made;
            },
            picture.options());
        harness.run_until_settled(20);
        picture.write(harness);
    }
}

} // namespace
