#pragma once

// The pictures of the README and docs/panes/ are written by tests, skipped
// unless VESK_SETTINGS_PICTURES names the docs folder (scripts/pictures sets it).
// A pane's picture test names its pane, its states and its files; this support
// does the rest: the window of each picture, the folder and the PNG.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "pane_id.hpp"
#include "test_support.hpp"
#include "vesk_ui/testing/harness.hpp"

namespace settings::testing {

// One rendering of a page.
struct Picture {
    std::string file;  // under the docs folder: "panes/users-dark.png"
    vesk_ui::Theme theme = vesk_ui::Theme::light();
    float display_scale = 1.0f;
    double height = 800.0;  // of the window, in logical pixels
    double width = 1280.0;
    // The interface scale a person chose (Appearance), on top of the display's.
    float ui_scale = 1.0f;

    // The application harness's options with this picture's window and theme.
    vesk_ui::testing::HarnessOptions options() const;
    // Renders the harness's current frame to the docs folder; a failure fails the test.
    void write(vesk_ui::testing::Harness& harness) const;
};

// Which of the gallery's renderings a pane has.
enum class PictureSet { LightDarkDouble, LightDark, Light };

// panes/<stem>.png, and -dark.png and -2x.png where the set has them.
std::vector<Picture> pane_pictures(std::string_view stem, PictureSet set = PictureSet::LightDarkDouble,
                                   double height = 800.0);

// The docs folder VESK_SETTINGS_PICTURES names, if any.
std::optional<std::filesystem::path> pictures_folder();

// Each picture of the application over the seed machine with `section` open,
// settled; `prepare` brings the page into the state to show before it is drawn.
void write_section_pictures(PaneId section, const std::vector<Picture>& pictures,
                            const std::function<void(vesk_ui::testing::Harness&)>& prepare = {});

} // namespace settings::testing

// Skips the picture test unless pictures are asked for.
#define VESK_SKIP_UNLESS_WRITING_PICTURES()                                                                        \
    if (!settings::testing::pictures_folder())                                                                   \
    GTEST_SKIP() << "set VESK_SETTINGS_PICTURES to the docs folder (or run scripts/pictures) to write the pictures"
