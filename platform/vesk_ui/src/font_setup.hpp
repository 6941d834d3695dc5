#pragma once

// Shared by measuring and painting, so that text measured for layout is
// painted in exactly the measured box.

#include <cairo.h>
#include <pango/pangocairo.h>

#include <string_view>

#include "vesk_ui/scene.hpp"

namespace vesk_ui::detail {

// Unhinted metrics: text measures the same at every device scale.
cairo_font_options_t* new_font_options();

// A context on the thread's default cairo font map with our font options.
PangoContext* new_text_context();

// Fills a layout with the text and the style's font, wrapping and spacing.
// Answers the offset from the layout box's top to pango's first line.
double configure_layout(PangoLayout* layout, std::string_view text, const TextStyle& style);

// The box of a configured layout, in logical pixels.
Size layout_box(PangoLayout* layout, const TextStyle& style);

} // namespace vesk_ui::detail
