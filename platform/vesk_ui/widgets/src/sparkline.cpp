/*
 * Draws a short series of numbers as a small chart: a baseline, faint columns, a joined line and a
 * dot on the last value. Layout asks for a box of scaled size, apply_layout stores where it
 * landed, and draw maps the values into that stored rectangle, so it relies on both having run.
 */
#include "vesk_ui/widgets/sparkline.hpp"

#include <algorithm>
#include <cmath>

namespace vesk_ui {

NodeId Sparkline::build_layout(LayoutTree& tree, LayoutContext& context, WidgetRegistry& registry)
{
    LayoutStyle style;
    style.width = Dimension::points(width * context.scale);
    style.height = Dimension::points(height * context.scale);
    NodeId node = tree.new_leaf(style);
    registry.register_widget(node, *this);
    return node;
}

void Sparkline::apply_layout(const LayoutTree& tree, NodeId node, Point parent_offset)
{
    rect_ = tree.rect_at(node, parent_offset);
}

void Sparkline::draw(Scene& scene, const Affine& transform, const std::optional<Rect>&, TextRenderer&,
                     const Theme& theme)
{
    Color ink = color.value_or(theme.colors.accent);
    scene.line(transform, Point{rect_.left, rect_.bottom - 0.5}, Point{rect_.right, rect_.bottom - 0.5}, 1.0,
               theme.colors.border, LineCap::Butt);
    // The baseline is already drawn, so an empty series still shows it; past here size() - 1
    // cannot wrap.
    if (values.empty() || rect_.width() <= 0.0)
        return;
    double top = rect_.top + 3.0;
    double span = std::max(rect_.bottom - 3.0 - top, 1.0);
    // point_at divides by this, so a bound of zero or less becomes 1.
    double bound_v = bound > 0.0f ? static_cast<double>(bound) : 1.0;
    auto point_at = [&](std::size_t i) {
        // A lone value sits at the right edge, which also avoids dividing by zero; five values
        // across 100 units stand 25 apart.
        double x = values.size() == 1 ? rect_.right
                                      : rect_.left + rect_.width() * static_cast<double>(i) /
                                                         static_cast<double>(values.size() - 1);
        // clamp would let NaN through, so it becomes 0 first. With a span of 26 and a bound of 10,
        // a value of 5 lands 13 above the zero level.
        double v = std::isnan(values[i]) ? 0.0 : std::clamp(static_cast<double>(values[i]), 0.0, bound_v);
        return Point{x, rect_.bottom - 3.0 - span * v / bound_v};
    };
    // Light columns under the line, then the line, then the latest value.
    double column = std::max(1.0, rect_.width() / static_cast<double>(values.size()) * 0.6);
    for (std::size_t i = 0; i < values.size(); ++i) {
        Point p = point_at(i);
        double left = std::max(rect_.left, p.x - column / 2.0);
        double right = std::min(rect_.right, p.x + column / 2.0);
        scene.fill_rect(transform, Rect{left, p.y, right, rect_.bottom - 1.0},
                        ink.with_alpha(0.12f));
    }
    for (std::size_t i = 1; i < values.size(); ++i)
        scene.line(transform, point_at(i - 1), point_at(i), 1.5, ink);
    scene.fill_circle(transform, point_at(values.size() - 1), 2.5, ink);
}

} // namespace vesk_ui
