/*
 * Takes one snapshot over its own short-lived Xlib connection: the root window's direct children
 * are listed and the viewable ones become frames, in XQueryTree's stacking order, bottom first. An
 * unreachable display gives the same empty list as one with no windows.
 */
#include "screen_windows.hpp"

#include <X11/Xlib.h>

namespace vesk_ui::testing {

std::vector<WindowFrame> mapped_windows(const std::string& display_name)
{
    std::vector<WindowFrame> frames;
    Display* display = XOpenDisplay(display_name.c_str());
    if (display == nullptr)
        return frames;
    Window root = DefaultRootWindow(display);
    Window root_back = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display, root, &root_back, &parent, &children, &count) != 0) {
        for (unsigned int i = 0; i < count; ++i) {
            XWindowAttributes attributes;
            // InputOnly windows can be mapped yet show nothing, so the class is checked too.
            if (XGetWindowAttributes(display, children[i], &attributes) == 0 ||
                attributes.map_state != IsViewable || attributes.c_class != InputOutput)
                continue;
            frames.push_back(WindowFrame{attributes.x, attributes.y, attributes.width, attributes.height});
        }
        if (children != nullptr)
            XFree(children);
    }
    XCloseDisplay(display);
    return frames;
}

} // namespace vesk_ui::testing
