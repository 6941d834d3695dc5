/*
 * Moves an X display's pointer over a short-lived connection of its own.
 */
#include "park_pointer.hpp"

#include <X11/Xlib.h>

namespace vesk_ui::testing {

void park_pointer(const std::string& display_name)
{
    Display* display = XOpenDisplay(display_name.c_str());
    if (display == nullptr)
        return;
    XWarpPointer(display, None, DefaultRootWindow(display), 0, 0, 0, 0, 0, 0);
    // Returns once the server has carried out the warp.
    XSync(display, False);
    XCloseDisplay(display);
}

} // namespace vesk_ui::testing
