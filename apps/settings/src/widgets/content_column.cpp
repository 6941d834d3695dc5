/*
 * Lays out a stack of children in one column with a capped width. build_layout turns the logical
 * sizes from the constructor into scaled ones, builds the children's nodes first and then the
 * column node that holds them. apply_layout later reads the solved rectangles from the same tree
 * and hands each child its own node, so the two must agree on the order of parts_.
 */
#include "widgets/content_column.hpp"

namespace settings::widgets {

ContentColumn::ContentColumn(std::vector<vesk_ui::WidgetBox> children, float max_width, float top, float bottom,
                             float gap)
    : max_width_(max_width), top_(top), bottom_(bottom), gap_(gap)
{
    for (auto& child : children)
        adopt(std::move(child));
}

vesk_ui::NodeId ContentColumn::build_layout(vesk_ui::LayoutTree& tree, vesk_ui::LayoutContext& context,
                                            vesk_ui::WidgetRegistry& registry)
{
    scale_ = context.scale;
    const float s = context.scale;
    vesk_ui::LayoutStyle style;
    style.direction = vesk_ui::Direction::Column;
    style.align_items = vesk_ui::Align::Stretch;
    // The whole width the parent offers, up to the limit, in the middle.
    style.width = vesk_ui::Dimension::percent(1.0f);
    // The cap is scaled like the other sizes: 720 at scale 1.5 is 1080, so a parent 1600 wide
    // leaves 260 on either side, while one 900 wide is filled.
    style.max_width = vesk_ui::Dimension::points(max_width_ * s);
    style.align_self = vesk_ui::Align::Center;
    style.padding = vesk_ui::Edges{0.0f, top_ * s, 0.0f, bottom_ * s};
    style.gap = gap_ * s;
    // Without this a parent that is too short could squeeze the column below the height of its
    // content.
    style.shrink = 0.0f;
    std::vector<vesk_ui::NodeId> nodes;
    for (auto& child : parts_)
        nodes.push_back(child->build_layout(tree, context, registry));
    vesk_ui::NodeId node = tree.new_node(style, nodes);
    registry.register_widget(node, *this);
    return node;
}

void ContentColumn::apply_layout(const vesk_ui::LayoutTree& tree, vesk_ui::NodeId node, vesk_ui::Point parent_offset)
{
    rect_ = tree.rect_at(node, parent_offset);
    const auto nodes = tree.children(node);
    // Nodes pair with parts by position, which holds because build_layout pushed one node per part
    // in this order. Rectangles in the tree are relative to the parent node, hence the column's
    // own corner as the offset.
    for (std::size_t i = 0; i < parts_.size() && i < nodes.size(); ++i)
        parts_[i]->apply_layout(tree, nodes[i], vesk_ui::Point{rect_.left, rect_.top});
}

} // namespace settings::widgets
