/*
 * Lays out empty room as a leaf node that takes its grow factor and, where given, a fixed width or
 * height multiplied by the context's scale.
 */
#include "vesk_ui/widgets/spacer.hpp"

namespace vesk_ui {

Spacer Spacer::fixed(std::optional<float> width, std::optional<float> height)
{
    Spacer spacer;
    spacer.width = width;
    spacer.height = height;
    spacer.grow = 0.0f;
    return spacer;
}

NodeId Spacer::build_layout(LayoutTree& tree, LayoutContext& context, WidgetRegistry& registry)
{
    LayoutStyle style;
    style.grow = grow;
    if (width) {
        style.width = Dimension::points(*width * context.scale);
        // A given width is not squeezed in a tight row; a given height leaves shrink at its
        // default.
        style.shrink = 0.0f;
    }
    if (height)
        style.height = Dimension::points(*height * context.scale);
    NodeId node = tree.new_leaf(style);
    registry.register_widget(node, *this);
    return node;
}

void Spacer::apply_layout(const LayoutTree& tree, NodeId node, Point parent_offset)
{
    rect_ = tree.rect_at(node, parent_offset);
}

} // namespace vesk_ui
