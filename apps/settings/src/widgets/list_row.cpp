/*
 * Assembles one list row from optional parts and lays it out as a small tree of nodes. The with_
 * calls store child widgets through adopt and keep their indices, while the icon and the chevron
 * are mere codes with no widget behind them. build_layout makes an outer column holding a head
 * line and, below it, the details; apply_layout walks that same shape by child position to place
 * the parts, and draw then uses the stored icon rectangles. The parts present must therefore not
 * change between building and applying a layout, and a change to the node structure in one method
 * needs the same change in the other.
 */
#include "widgets/list_row.hpp"

#include "vesk_ui/widgets/icon.hpp"
#include "vesk_ui/widgets/row_column.hpp"
#include "vesk_ui/widgets/text.hpp"
#include "widgets/few_nodes.hpp"
#include "widgets/look.hpp"

namespace settings::widgets {

namespace {

// At each level a row hands on at most an icon, the labels, a control and
// a chevron.
using RowNodes = FewNodes<4>;

} // namespace

ListRow::ListRow(std::string title)
{
    vesk_ui::Text text{std::move(title)};
    text.size = look::title_size;
    // The title is kept as an index into parts_, not as a pointer or reference to an element, so
    // it still holds after the row is moved by the with_ chain.
    title_ = adopt(vesk_ui::boxed(std::move(text)));
}

// The with_ methods work on an expiring row and return it by move, so they chain on a temporary; a
// named row has to be passed through std::move first.
ListRow ListRow::with_subtitle(std::string subtitle, std::vector<std::string> keeps_room_for) &&
{
    vesk_ui::Text text{std::move(subtitle)};
    text.size = look::subtitle_size;
    text.treatment = vesk_ui::TextTreatment::Secondary;
    text.keeps_room_for = std::move(keeps_room_for);
    subtitle_ = adopt(vesk_ui::boxed(std::move(text)));
    return std::move(*this);
}

ListRow ListRow::with_title_detail(std::string detail) &&
{
    // parts_ holds the title only as a general widget, so the cast gets back the Text that the
    // constructor put there.
    if (auto* title = dynamic_cast<vesk_ui::Text*>(parts_[title_].get()))
        title->detail = std::move(detail);
    return std::move(*this);
}

ListRow ListRow::with_icon(std::uint8_t code) &&
{
    icon_ = code;
    return std::move(*this);
}

ListRow ListRow::with_trailing(vesk_ui::WidgetBox control) &&
{
    // A null control is dropped here, so trailing_ stays empty and later code can dereference the
    // part whenever the index is set.
    if (control)
        trailing_ = adopt(std::move(control));
    return std::move(*this);
}

ListRow ListRow::with_chevron(std::uint8_t code) &&
{
    chevron_ = code;
    return std::move(*this);
}

ListRow ListRow::with_details(std::vector<vesk_ui::WidgetBox> details) &&
{
    // With no details the row gets no column at all; an empty one would still add the bottom
    // padding that build_layout puts around details.
    if (details.empty())
        return std::move(*this);
    vesk_ui::Column column;
    column.stretch_children = true;
    column.fill_width = true;
    column.gap = look::details_gap;
    for (auto& part : details)
        column.push(std::move(part));
    details_ = adopt(vesk_ui::boxed(std::move(column)));
    return std::move(*this);
}

ListRow ListRow::with_id(std::string id) &&
{
    id_ = std::move(id);
    return std::move(*this);
}

// Indices follow the order of the with_ calls, not the order on screen. If with_details is called
// before with_trailing, the title is 0, the details 1 and the control 2, and this returns 0,
// nothing, 2, 1. All three child walks below go through it, so they agree.
std::array<std::optional<std::size_t>, 4> ListRow::reading_order() const
{
    return {title_, subtitle_, trailing_, details_};
}

std::vector<const vesk_ui::Widget*> ListRow::children() const
{
    std::vector<const vesk_ui::Widget*> out;
    for (const auto& index : reading_order())
        if (index)
            out.push_back(parts_[*index].get());
    return out;
}

std::vector<vesk_ui::Widget*> ListRow::children_mut()
{
    std::vector<vesk_ui::Widget*> out;
    for (const auto& index : reading_order())
        if (index)
            out.push_back(parts_[*index].get());
    return out;
}

// Stops at the first child for which the visitor returns true and passes that on; false means the
// visitor accepted none of them.
bool ListRow::for_each_child_mut(MutVisitor visitor)
{
    for (const auto& index : reading_order())
        if (index && visitor(*parts_[*index]))
            return true;
    return false;
}

vesk_ui::Rect ListRow::title_rect() const { return parts_[title_]->get_rect(); }

vesk_ui::Rect ListRow::details_rect() const { return details_ ? parts_[*details_]->get_rect() : vesk_ui::Rect{}; }

vesk_ui::NodeId ListRow::build_layout(vesk_ui::LayoutTree& tree, vesk_ui::LayoutContext& context,
                                      vesk_ui::WidgetRegistry& registry)
{
    scale_ = context.scale;
    const float s = context.scale;

    vesk_ui::LayoutStyle labels;
    labels.direction = vesk_ui::Direction::Column;
    labels.align_items = vesk_ui::Align::Stretch;
    labels.gap = look::subtitle_gap * s;
    // The labels take what the icon and the controls leave, and wrap in it.
    labels.grow = 1.0f;
    labels.shrink = 1.0f;
    // With a zero basis the text's length plays no part in where the line breaks; the minimum
    // width does. At scale 1 a row 360 wide has 328 inside its padding; icon, labels and two gaps
    // take 20 + 12 + 140 + 12 = 184, so a control up to 144 wide stays beside the labels and a
    // wider one wraps.
    labels.basis = vesk_ui::Dimension::points(0.0f);
    // Below this the controls move under the labels instead of squeezing
    // them.
    labels.min_width = vesk_ui::Dimension::points(look::row_labels_min_width * s);
    RowNodes label_nodes;
    label_nodes.push(parts_[title_]->build_layout(tree, context, registry));
    if (subtitle_)
        label_nodes.push(parts_[*subtitle_]->build_layout(tree, context, registry));

    vesk_ui::LayoutStyle head;
    head.direction = vesk_ui::Direction::Row;
    head.align_items = vesk_ui::Align::Center;
    head.gap = look::row_gap * s;
    // In a narrow row the trailing control goes to a line of its own, at
    // the trailing edge.
    head.wrap = true;
    head.justify = vesk_ui::Justify::End;
    head.padding = vesk_ui::Edges::symmetric(look::row_padding * s, look::row_padding_vertical * s);
    head.min_height =
        vesk_ui::Dimension::points((subtitle_ ? look::row_min_height_with_subtitle : look::row_min_height) * s);
    RowNodes head_nodes;
    // The icon gets a bare leaf that only reserves space. No widget is registered for it, and draw
    // paints it into the rectangle found by apply_layout.
    if (icon_)
        head_nodes.push(tree.new_leaf(square(look::row_icon_size * s)));
    head_nodes.push(tree.new_node(labels, label_nodes.all()));
    // The control and the chevron go under the labels together when the
    // row wraps.
    RowNodes tail_nodes;
    if (trailing_)
        tail_nodes.push(parts_[*trailing_]->build_layout(tree, context, registry));
    if (chevron_)
        tail_nodes.push(tree.new_leaf(square(look::chevron_size * s)));
    // Only a pair needs a node of its own to wrap as one; a single control or chevron becomes a
    // direct child of the head. Either way the head has at most three children, within the
    // capacity of RowNodes, whose push panics when full.
    if (tail_nodes.all().size() == 2) {
        vesk_ui::LayoutStyle tail;
        tail.direction = vesk_ui::Direction::Row;
        tail.align_items = vesk_ui::Align::Center;
        tail.gap = look::row_gap * s;
        head_nodes.push(tree.new_node(tail, tail_nodes.all()));
    } else {
        for (vesk_ui::NodeId id : tail_nodes.all())
            head_nodes.push(id);
    }

    vesk_ui::LayoutStyle outer;
    outer.direction = vesk_ui::Direction::Column;
    outer.align_items = vesk_ui::Align::Stretch;
    outer.shrink = 0.0f;
    RowNodes outer_nodes;
    outer_nodes.push(tree.new_node(head, head_nodes.all()));
    if (details_) {
        vesk_ui::LayoutStyle details;
        details.direction = vesk_ui::Direction::Column;
        details.align_items = vesk_ui::Align::Stretch;
        // The left padding puts details under the title: 16 + 20 + 12 = 48 with an icon, 16
        // without, before scaling.
        details.padding = vesk_ui::Edges{look::title_indent(icon_.has_value()) * s, 0.0f, look::row_padding * s,
                                         look::details_bottom * s};
        vesk_ui::NodeId inner = parts_[*details_]->build_layout(tree, context, registry);
        outer_nodes.push(tree.new_node(details, std::span<const vesk_ui::NodeId>(&inner, 1)));
    }
    vesk_ui::NodeId node = tree.new_node(outer, outer_nodes.all());
    registry.register_widget(node, *this);
    return node;
}

// Mirrors build_layout: child 0 of the row is the head and child 1 the details. Each rectangle is
// relative to its parent node, so every level passes its own corner down as the next origin.
void ListRow::apply_layout(const vesk_ui::LayoutTree& tree, vesk_ui::NodeId node, vesk_ui::Point parent_offset)
{
    rect_ = tree.rect_at(node, parent_offset);
    const vesk_ui::Point origin{rect_.left, rect_.top};
    auto head = tree.child(node, 0);
    if (!head)
        return;
    head_ = tree.rect_at(*head, origin);
    const vesk_ui::Point head_origin{head_.left, head_.top};
    // Counts through the head's children and advances only for parts that were built. With an icon
    // the labels are child 1 and the tail child 2; without one they are 0 and 1.
    std::size_t index = 0;
    if (icon_)
        if (auto leaf = tree.child(*head, index++))
            icon_rect_ = tree.rect_at(*leaf, head_origin);
    if (auto labels = tree.child(*head, index++)) {
        const vesk_ui::Rect area = tree.rect_at(*labels, head_origin);
        const vesk_ui::Point labels_origin{area.left, area.top};
        if (auto title = tree.child(*labels, 0))
            parts_[title_]->apply_layout(tree, *title, labels_origin);
        if (subtitle_)
            if (auto subtitle = tree.child(*labels, 1))
                parts_[*subtitle_]->apply_layout(tree, *subtitle, labels_origin);
    }
    std::optional<vesk_ui::NodeId> control;
    std::optional<vesk_ui::NodeId> chevron;
    // A lone control or chevron hangs directly from the head, so the head's corner is right for
    // it. Only the grouped pair moves the origin to the group's corner.
    vesk_ui::Point tail_origin = head_origin;
    if (trailing_ && chevron_) {
        if (auto tail = tree.child(*head, index++)) {
            const vesk_ui::Rect area = tree.rect_at(*tail, head_origin);
            tail_origin = vesk_ui::Point{area.left, area.top};
            control = tree.child(*tail, 0);
            chevron = tree.child(*tail, 1);
        }
    } else if (trailing_) {
        control = tree.child(*head, index++);
    } else if (chevron_) {
        chevron = tree.child(*head, index++);
    }
    // A control node is only ever set in branches that require trailing_, so the index can be
    // dereferenced here.
    if (control)
        parts_[*trailing_]->apply_layout(tree, *control, tail_origin);
    if (chevron)
        chevron_rect_ = tree.rect_at(*chevron, tail_origin);
    if (details_)
        if (auto holder = tree.child(node, 1)) {
            const vesk_ui::Rect area = tree.rect_at(*holder, origin);
            if (auto inner = tree.child(*holder, 0))
                parts_[*details_]->apply_layout(tree, *inner, vesk_ui::Point{area.left, area.top});
        }
}

void ListRow::draw(vesk_ui::Scene& scene, const vesk_ui::Affine& transform, const std::optional<vesk_ui::Rect>& clip,
                   vesk_ui::TextRenderer& text, const vesk_ui::Theme& theme)
{
    // The icon and the chevron are not in parts_, so draw_children does not reach them and they
    // are painted here from the rectangles of the last layout.
    if (icon_)
        vesk_ui::Icon::draw(scene, transform, *icon_, icon_rect_, theme.colors.text);
    if (chevron_)
        vesk_ui::Icon::draw(scene, transform, *chevron_, chevron_rect_, theme.colors.text_secondary, 2.0);
    draw_children(scene, transform, clip, text, theme);
}

} // namespace settings::widgets
