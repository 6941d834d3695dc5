#pragma once

#include <string>

namespace vesk_ui::testing {

// Puts the pointer of an X display in the screen's top left corner, away
// from a window opened in the middle, so the window sees no pointer until a
// test sends one. Xlib's macros stay in the one file that needs them.
void park_pointer(const std::string& display_name);

} // namespace vesk_ui::testing
