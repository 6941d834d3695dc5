/*
 * Lays out and paints a rounded card with an optional heading above it. The constructor puts the
 * heading, if any, at `parts_[0]` and the rows after it, and `has_heading_` tells the other
 * methods where the rows begin. `build_layout` makes a column of the heading's inset node and the
 * box's node, and `apply_layout` walks that same shape to place the children and record `box_`.
 * `draw` uses the rectangles stored there, so layout must be applied before it.
 */
#include "widgets/boxed_list.hpp"

#include "vesk_ui/widgets/button.hpp"
#include "vesk_ui/widgets/container.hpp"
#include "vesk_ui/widgets/text.hpp"
#include "widgets/few_nodes.hpp"
#include "widgets/look.hpp"
#include "widgets/message_strip.hpp"

namespace settings::widgets {

BoxedList::BoxedList(std::optional<std::string> heading, std::vector<vesk_ui::WidgetBox> rows)
{
    // An empty heading counts as none: no text is adopted and `heading()` stays nullopt, so no gap
    // is kept above the box.
    if (heading && !heading->empty()) {
        vesk_ui::Text title{*heading};
        title.size = look::heading_size;
        title.weight = vesk_ui::FontWeight::Semibold;
        adopt(vesk_ui::boxed(std::move(title)));
        has_heading_ = true;
        heading_ = *heading;
    }
    // A null row is skipped by `adopt`, so `parts_` holds no null and the loops below need no
    // check.
    for (auto& row : rows)
        adopt(std::move(row));
}

std::vector<vesk_ui::Rect> BoxedList::row_rects() const
{
    std::vector<vesk_ui::Rect> out;
    // Starts past the heading: with a heading and three rows, `parts_` has four entries and the
    // rows are 1 to 3.
    for (std::size_t i = has_heading_ ? 1 : 0; i < parts_.size(); ++i) {
        // A message's place is no row of the card: the page's strip shows
        // it, with no hairline of the card's.
        if (dynamic_cast<const MessageAnchor*>(parts_[i].get()) != nullptr)
            continue;
        out.push_back(parts_[i]->get_rect());
    }
    return out;
}

vesk_ui::NodeId BoxedList::build_layout(vesk_ui::LayoutTree& tree, vesk_ui::LayoutContext& context,
                                        vesk_ui::WidgetRegistry& registry)
{
    scale_ = context.scale;
    const float s = context.scale;
    vesk_ui::LayoutStyle outer;
    outer.direction = vesk_ui::Direction::Column;
    outer.align_items = vesk_ui::Align::Stretch;
    outer.gap = look::heading_gap * s;
    outer.shrink = 0.0f;
    vesk_ui::LayoutStyle box;
    box.direction = vesk_ui::Direction::Column;
    box.align_items = vesk_ui::Align::Stretch;
    // The border is drawn on the box's edge: rows keep clear of it.
    box.padding = vesk_ui::Edges::all(1.0f * s);

    // The heading, when there is one, and the box.
    FewNodes<2> outer_nodes;
    std::vector<vesk_ui::NodeId> rows;
    rows.reserve(parts_.size());
    // Message anchors get a node in the box like the rows do, though `row_rects` leaves them out.
    // This keeps the box's nodes in step with `parts_`, which `apply_layout` relies on.
    for (std::size_t i = 0; i < parts_.size(); ++i) {
        vesk_ui::NodeId child = parts_[i]->build_layout(tree, context, registry);
        if (has_heading_ && i == 0) {
            // Aligned with the rows' titles, not with the box's edge.
            vesk_ui::LayoutStyle inset;
            inset.direction = vesk_ui::Direction::Column;
            inset.align_items = vesk_ui::Align::Stretch;
            inset.padding.left = look::row_padding * s;
            outer_nodes.push(tree.new_node(inset, std::span<const vesk_ui::NodeId>(&child, 1)));
        } else {
            rows.push_back(child);
        }
    }
    outer_nodes.push(tree.new_node(box, rows));
    vesk_ui::NodeId node = tree.new_node(outer, outer_nodes.all());
    registry.register_widget(node, *this);
    return node;
}

void BoxedList::apply_layout(const vesk_ui::LayoutTree& tree, vesk_ui::NodeId node, vesk_ui::Point parent_offset)
{
    rect_ = tree.rect_at(node, parent_offset);
    const vesk_ui::Point origin{rect_.left, rect_.top};
    std::size_t first_row = 0;
    if (has_heading_) {
        if (auto inset = tree.child(node, 0)) {
            const vesk_ui::Rect area = tree.rect_at(*inset, origin);
            if (auto heading = tree.child(*inset, 0))
                parts_[0]->apply_layout(tree, *heading, vesk_ui::Point{area.left, area.top});
        }
        first_row = 1;
    }
    // The box is the outer node's second child when a heading precedes it, and the first
    // otherwise.
    auto box = tree.child(node, has_heading_ ? 1 : 0);
    if (!box)
        return;
    box_ = tree.rect_at(*box, origin);
    const auto rows = tree.children(*box);
    // Pairs parts and nodes by order: with a heading, `parts_[1]` takes `rows[0]` and `parts_[2]`
    // takes `rows[1]`. Both lengths bound the loop, so a mismatch leaves parts unplaced and does
    // not read past the end.
    for (std::size_t i = first_row; i < parts_.size() && i - first_row < rows.size(); ++i)
        parts_[i]->apply_layout(tree, rows[i - first_row], vesk_ui::Point{box_.left, box_.top});
}

void BoxedList::draw(vesk_ui::Scene& scene, const vesk_ui::Affine& transform,
                     const std::optional<vesk_ui::Rect>& clip, vesk_ui::TextRenderer& text,
                     const vesk_ui::Theme& theme)
{
    const double radius = look::card_radius * scale_;
    const double hairline = 1.0 * scale_;
    // Painted back to front: surface, separators, border, then the children on top.
    scene.fill_rounded_rect(transform, box_, radius, theme.colors.surface);
    // Between neighbours only: the first row has the box's edge above it.
    const auto rows = row_rects();
    for (std::size_t i = 1; i < rows.size(); ++i) {
        // The line is centred on the boundary: at scale 1, a row whose top is 40 gets a line from
        // 39.5 to 40.5.
        const double y = rows[i].top;
        scene.fill_rect(transform, vesk_ui::Rect{box_.left, y - hairline / 2.0, box_.right, y + hairline / 2.0},
                        theme.colors.border);
    }
    // Inset by half the line's width so the whole stroke lies inside `box_`, in the padding that
    // `build_layout` keeps free. At scale 1 with a left edge of 10, the line is centred on 10.5
    // and covers 10 to 11.
    scene.stroke_rounded_rect(transform, box_.inset(hairline / 2.0, hairline / 2.0), radius, hairline,
                              theme.colors.border);
    draw_children(scene, transform, clip, text, theme);
}

void BoxedList::handle_event(const vesk_ui::Event& event, vesk_ui::EventContext& context)
{
    // The children get the event first. The default button is tried afterwards with the same
    // context, which by then carries whatever the children did with the event.
    Composite::handle_event(event, context);
    vesk_ui::press_default_button(*this, event, context);
}

} // namespace settings::widgets
