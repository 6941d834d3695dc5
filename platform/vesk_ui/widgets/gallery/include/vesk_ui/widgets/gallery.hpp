#pragma once

#include "vesk_ui/widget.hpp"

// A root widget that shows every stock widget once, in the house theme:
// the shell with its search field and navigation, and cards of controls
// and displays. Used to look at the toolkit and in its rendering tests.
namespace vesk_ui::gallery {

WidgetBox make_gallery();

} // namespace vesk_ui::gallery
