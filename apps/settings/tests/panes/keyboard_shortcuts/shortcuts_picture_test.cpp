// The Keyboard Shortcuts page: docs/panes/keyboard_shortcuts.png, -dark.png
// and -2x.png.

#include "pictures.hpp"

namespace {

TEST(ShortcutsPicture, Page)
{
    VESK_SKIP_UNLESS_WRITING_PICTURES();
    settings::testing::write_section_pictures(settings::sections::keyboard_shortcuts,
                                              settings::testing::pane_pictures("keyboard_shortcuts"));
}

} // namespace
