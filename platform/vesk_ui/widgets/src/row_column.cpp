/*
 * Lays children out in a row or column and passes widget calls on to them. FlexBox owns the
 * children in items_ and does the shared work; Row and Column choose the direction and defaults
 * and add chained push calls. Layout builds the children before the parent node, then places them
 * relative to the parent's rectangle. structure_dirty_ records an added child until
 * take_structure_dirty hands it over.
 */
#include "vesk_ui/widgets/row_column.hpp"

#include "support.hpp"

namespace vesk_ui {

// Null children are dropped here, which lets the loops over items_ dereference without a check.
void FlexBox::append(WidgetBox child)
{
    if (!child)
        return;
    items_.push_back(std::move(child));
    structure_dirty_ = true;
}

void FlexBox::sync(SyncContext& context, const FrameInfo& frame)
{
    for_each_child_mut([&](Widget& child) { child.sync(context, frame); });
}

bool FlexBox::update()
{
    bool changed = false;
    // update stands left of the ||, so a child is still updated after an earlier one reported a
    // change.
    for_each_child_mut([&](Widget& child) { changed = child.update() || changed; });
    return changed;
}

LayoutStyle FlexBox::node_style(float scale) const
{
    LayoutStyle style;
    style.direction = direction_;
    style.gap = gap * scale;
    style.padding = Edges{padding.left * scale, padding.top * scale, padding.right * scale, padding.bottom * scale};
    style.align_items = align;
    style.justify = justify;
    // A column ignores the wrap flag.
    style.wrap = wrap && direction_ == Direction::Row;
    return style;
}

NodeId FlexBox::build_layout(LayoutTree& tree, LayoutContext& context, WidgetRegistry& registry)
{
    auto nodes = support::build_children(*this, tree, context, registry);
    NodeId node = tree.new_node(node_style(context.scale), nodes);
    registry.register_widget(node, *this);
    return node;
}

void FlexBox::apply_layout(const LayoutTree& tree, NodeId node, Point parent_offset)
{
    rect_ = tree.rect_at(node, parent_offset);
    support::apply_children(*this, tree, node, Point{rect_.left, rect_.top});
}

void FlexBox::draw(Scene& scene, const Affine& transform, const std::optional<Rect>& clip, TextRenderer& text,
                   const Theme& theme)
{
    support::draw_children(*this, scene, transform, clip, text, theme);
}

void FlexBox::handle_event(const Event& event, EventContext& context)
{
    support::forward_event(children_mut(), event, context);
}

std::vector<const Widget*> FlexBox::children() const { return child_pointers(items_); }

void FlexBox::for_each_child(const Visitor& visitor) const
{
    for (const auto& child : items_)
        visitor(*child);
}

std::vector<Widget*> FlexBox::children_mut() { return child_pointers_mut(items_); }

bool FlexBox::for_each_child_mut(MutVisitor visitor) { return visit_children_mut(items_, visitor); }

bool FlexBox::wants_pointer_capture() const { return support::any_wants_capture(children()); }

bool FlexBox::take_structure_dirty()
{
    // Reading clears the flag. In the next line the call stays left of the || so that later
    // children's flags are taken too.
    bool dirty = std::exchange(structure_dirty_, false);
    for_each_child_mut([&](Widget& child) { dirty = child.take_structure_dirty() || dirty; });
    return dirty;
}

Row::Row() : FlexBox(Direction::Row)
{
    gap = 8.0f;
    align = Align::Center;
    wrap = true;
}

Row& Row::push(WidgetBox child) &
{
    append(std::move(child));
    return *this;
}

// Returns by value, so a chain started on a temporary does not end in a dangling reference.
Row Row::push(WidgetBox child) &&
{
    append(std::move(child));
    return std::move(*this);
}

Column::Column() : FlexBox(Direction::Column) {}

Column& Column::push(WidgetBox child) &
{
    append(std::move(child));
    return *this;
}

Column Column::push(WidgetBox child) &&
{
    append(std::move(child));
    return std::move(*this);
}

LayoutStyle Column::node_style(float scale) const
{
    LayoutStyle style = FlexBox::node_style(scale);
    // stretch_children overrides the align setting that the shared style just copied.
    if (stretch_children)
        style.align_items = Align::Stretch;
    if (fill_width)
        style.width = Dimension::percent(1.0f);
    return style;
}

} // namespace vesk_ui
