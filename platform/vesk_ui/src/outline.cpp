/*
 * Builds cairo paths for rounded rectangles, circles and element lists, and maps line caps to
 * cairo's. Each trace function drops the context's current path and leaves the new one unpainted,
 * so the caller follows it with a fill or a stroke.
 */
#include "outline.hpp"

#include <algorithm>
#include <cmath>

namespace vesk_ui::detail {

void trace_rounded_rect(cairo_t* cr, const Rect& r, double radius)
{
    double w = std::max(r.width(), 0.0);
    double h = std::max(r.height(), 0.0);
    // A 10 by 4 rectangle asked for radius 5 gets 4 / 2 = 2. Flooring w and h at zero keeps the
    // upper bound of the clamp from falling below its lower one.
    double rad = std::clamp(radius, 0.0, std::min(w, h) / 2.0);
    cairo_new_path(cr);
    if (rad <= 0.0) {
        cairo_rectangle(cr, r.left, r.top, w, h);
        return;
    }
    cairo_new_sub_path(cr);
    cairo_arc(cr, r.left + w - rad, r.top + rad, rad, -M_PI / 2.0, 0.0);
    cairo_arc(cr, r.left + w - rad, r.top + h - rad, rad, 0.0, M_PI / 2.0);
    cairo_arc(cr, r.left + rad, r.top + h - rad, rad, M_PI / 2.0, M_PI);
    cairo_arc(cr, r.left + rad, r.top + rad, rad, M_PI, 3.0 * M_PI / 2.0);
    cairo_close_path(cr);
}

void trace_circle(cairo_t* cr, Point center, double radius)
{
    cairo_new_path(cr);
    cairo_arc(cr, center.x, center.y, std::max(radius, 0.0), 0.0, 2.0 * M_PI);
}

void trace_path(cairo_t* cr, std::span<const PathElement> elements)
{
    cairo_new_path(cr);
    for (const PathElement& e : elements) {
        switch (e.kind) {
        case PathElement::Kind::Move:
            cairo_move_to(cr, e.point.x, e.point.y);
            break;
        case PathElement::Kind::Line:
            cairo_line_to(cr, e.point.x, e.point.y);
            break;
        case PathElement::Kind::Arc:
            // cairo_arc adds full turns to an end angle below its start, so a falling sweep needs
            // the negative call: from 2 to 1 it turns back 1 radian instead of on by about 5.28.
            if (e.to >= e.from)
                cairo_arc(cr, e.point.x, e.point.y, std::max(e.radius, 0.0), e.from, e.to);
            else
                cairo_arc_negative(cr, e.point.x, e.point.y, std::max(e.radius, 0.0), e.from, e.to);
            break;
        case PathElement::Kind::Close:
            cairo_close_path(cr);
            break;
        }
    }
}

cairo_line_cap_t cairo_cap(LineCap cap)
{
    switch (cap) {
    case LineCap::Butt:
        return CAIRO_LINE_CAP_BUTT;
    case LineCap::Round:
        return CAIRO_LINE_CAP_ROUND;
    case LineCap::Square:
        return CAIRO_LINE_CAP_SQUARE;
    }
    return CAIRO_LINE_CAP_ROUND;
}

} // namespace vesk_ui::detail
