#pragma once

#include <string>
#include <vector>

#include "vesk_ui/testing/real_loop.hpp"

namespace vesk_ui::testing {

// Where the X server shows the mapped top-level windows of a display, as
// it reports them (no window manager moves them on a private display).
// Xlib's macros stay in the one file that needs them.
std::vector<WindowFrame> mapped_windows(const std::string& display_name);

} // namespace vesk_ui::testing
