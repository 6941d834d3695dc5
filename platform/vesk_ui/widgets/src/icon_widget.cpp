/*
 * Draws one icon from a numeric code in a fixed square, optionally over a tinted rounded square or
 * circle. build_layout asks for a leaf of the scaled size that must not shrink, apply_layout
 * stores the rectangle the tree gave it, and draw works from that rectangle, so layout has to come
 * first.
 */
#include "vesk_ui/widgets/icon_widget.hpp"

#include <algorithm>

namespace vesk_ui {

IconWidget::IconWidget(std::uint8_t icon_code, float icon_size) : code(icon_code), size(icon_size) {}

NodeId IconWidget::build_layout(LayoutTree& tree, LayoutContext& context, WidgetRegistry& registry)
{
    LayoutStyle style;
    style.width = Dimension::points(size * context.scale);
    style.height = Dimension::points(size * context.scale);
    style.shrink = 0.0f;
    NodeId node = tree.new_leaf(style);
    registry.register_widget(node, *this);
    return node;
}

void IconWidget::apply_layout(const LayoutTree& tree, NodeId node, Point parent_offset)
{
    rect_ = tree.rect_at(node, parent_offset);
}

void IconWidget::draw(Scene& scene, const Affine& transform, const std::optional<Rect>&, TextRenderer&,
                      const Theme& theme)
{
    double side = std::min(rect_.width(), rect_.height());
    Rect box = Rect::from_origin_size(rect_.left + (rect_.width() - side) / 2.0,
                                      rect_.top + (rect_.height() - side) / 2.0, side, side);
    // An explicit color wins; without one, style 0 takes the text color and other styles the
    // accent. The same ink tints the backdrop at 14 percent.
    Color ink = color.value_or(style == 0 ? theme.colors.text : theme.colors.accent);
    if (style == 1)
        scene.fill_rounded_rect(transform, box, side * 0.25, ink.with_alpha(0.14f));
    else if (style == 2)
        scene.fill_circle(transform, box.center(), side / 2.0, ink.with_alpha(0.14f));
    if (style != 0)
        box = box.inset(side * 0.2, side * 0.2);
    Icon::draw(scene, transform, code, box, ink, stroke_width);
}

} // namespace vesk_ui
