#pragma once

#include <cairo.h>

#include <span>

#include "vesk_ui/geometry.hpp"
#include "vesk_ui/scene.hpp"

// Scene outlines traced as cairo paths, in the context's user space. The
// painter and the stroke masks trace through these, so a mask holds what
// stroking the command straight would have drawn.
namespace vesk_ui::detail {

// A rectangle with corners of `radius`, clamped to half its shorter side;
// a plain rectangle for no radius.
void trace_rounded_rect(cairo_t* cr, const Rect& rect, double radius);
void trace_circle(cairo_t* cr, Point center, double radius);
void trace_path(cairo_t* cr, std::span<const PathElement> elements);
inline void trace_path(cairo_t* cr, const Path& path) { trace_path(cr, path.elements()); }

cairo_line_cap_t cairo_cap(LineCap cap);

} // namespace vesk_ui::detail
