/*
 * Wraps at most one child in a padded box with optional sizes and forwards layout, drawing, events
 * and updates to it. Layout runs first: apply_layout stores the node and parent offset that pin
 * needs to move the box later. While the box is pinned, draw does nothing and handle_event lets
 * only keys and text through, so draw_pinned and handle_pinned_event are the way to the child for
 * the rest. Section, also defined here, is a column whose children are stretched across the full
 * width.
 */
#include "vesk_ui/widgets/container.hpp"

#include "support.hpp"
#include "vesk_ui/widgets/section.hpp"

namespace vesk_ui {

Container Container::with_child(WidgetBox child)
{
    Container box;
    box.child_ = std::move(child);
    return box;
}

Container Container::revealing(WidgetBox child)
{
    Container box = with_child(std::move(child));
    box.reveal_ = RevealRequest(true);
    return box;
}

Container Container::revealing(WidgetBox child, std::shared_ptr<RevealRequest> wish)
{
    Container box = with_child(std::move(child));
    // The box and any other holder of this pointer refer to the same request.
    box.shared_reveal_ = std::move(wish);
    return box;
}

Container Container::sticky(WidgetBox child)
{
    Container box = with_child(std::move(child));
    box.sticky_ = true;
    return box;
}

// The shift is added to the stored parent offset, and apply_layout then stores the sum: an offset
// of 100 pinned by 30 becomes 130, so a second call without a fresh layout counts from 130. A
// shift of zero clears the flag but moves nothing.
void Container::pin(const LayoutTree& tree, double shift)
{
    if (shift != 0.0)
        apply_layout(tree, node_, Point{parent_offset_.x, parent_offset_.y + shift});
    // Set last, because apply_layout resets the flag.
    pinned_ = shift != 0.0;
}

void Container::draw_pinned(Scene& scene, const Affine& transform, const std::optional<Rect>& clip,
                            TextRenderer& text, const Theme& theme)
{
    // Opaque, so the content scrolled under it does not show through.
    scene.fill_rect(transform, rect_, theme.colors.background);
    // Goes straight to the children, since draw returns early while pinned.
    support::draw_children(*this, scene, transform, clip, text, theme);
}

void Container::handle_pinned_event(const Event& event, EventContext& context)
{
    if (child_)
        child_->handle_event(event, context);
}

// While the rectangle is zero, take is not called, so the request stays in place for a later
// layout.
bool Container::take_reveal_request()
{
    // Asked only once there is a place to show.
    return !rect_.is_zero() && reveal().take();
}

bool Container::needs_animation_frame() const
{
    return reveal().wanted() || (child_ && child_->needs_animation_frame());
}

void Container::sync(SyncContext& context, const FrameInfo& frame)
{
    if (child_)
        child_->sync(context, frame);
}

bool Container::update() { return child_ && child_->update(); }

NodeId Container::build_layout(LayoutTree& tree, LayoutContext& context, WidgetRegistry& registry)
{
    LayoutStyle style;
    style.direction = Direction::Column;
    style.align_items = Align::Stretch;
    float s = context.scale;
    // Sizes are multiplied by the scale before they reach the tree: a padding of 8 at scale 1.5
    // becomes 12.
    style.padding = Edges{padding.left * s, padding.top * s, padding.right * s, padding.bottom * s};
    if (width) {
        style.width = Dimension::points(*width * s);
        // A fixed width is reserved even in a crowded row.
        style.shrink = 0.0f;
        style.min_width = Dimension::points(*width * s);
    }
    if (height) {
        style.height = Dimension::points(*height * s);
        // The minimum equals the height, so the box is not squeezed below it. Unlike for the
        // width, shrink is left alone.
        style.min_height = Dimension::points(*height * s);
    }
    if (max_width) {
        style.max_width = Dimension::points(*max_width * s);
        // Without a fixed width the box fills its parent up to the cap: at scale 1, a cap of 600
        // gives 600 in a parent of 1000 and 400 in one of 400.
        style.width = width ? style.width : Dimension::percent(1.0f);
    }
    NodeId node;
    if (child_) {
        // The child's node comes first, as its id is needed to create the parent node.
        NodeId inner = child_->build_layout(tree, context, registry);
        node = tree.new_node(style, std::span<const NodeId>(&inner, 1));
    } else {
        node = tree.new_leaf(style);
    }
    registry.register_widget(node, *this);
    return node;
}

void Container::apply_layout(const LayoutTree& tree, NodeId node, Point parent_offset)
{
    node_ = node;
    parent_offset_ = parent_offset;
    // A fresh layout puts the box back in its normal place, so pin has to be called again after
    // it.
    pinned_ = false;
    rect_ = tree.rect_at(node, parent_offset);
    if (!rect_.is_zero())
        reveal().laid_out();
    support::apply_children(*this, tree, node, Point{rect_.left, rect_.top});
}

void Container::draw(Scene& scene, const Affine& transform, const std::optional<Rect>& clip, TextRenderer& text,
                     const Theme& theme)
{
    // Pinned, the scroll area draws it last, over the content.
    if (pinned_)
        return;
    support::draw_children(*this, scene, transform, clip, text, theme);
}

void Container::handle_event(const Event& event, EventContext& context)
{
    // Pinned, the scroll area hands it the pointer before the content.
    if (pinned_ && !event.is_key() && event.kind != event_kind::TextInput)
        return;
    if (child_)
        child_->handle_event(event, context);
}

std::vector<const Widget*> Container::children() const
{
    if (!child_)
        return {};
    return {child_.get()};
}

std::vector<Widget*> Container::children_mut()
{
    if (!child_)
        return {};
    return {child_.get()};
}

bool Container::for_each_child_mut(MutVisitor visitor) { return child_ && visitor(*child_); }

bool Container::wants_pointer_capture() const { return child_ && child_->wants_pointer_capture(); }

bool Container::take_structure_dirty() { return child_ && child_->take_structure_dirty(); }

Section::Section() : FlexBox(Direction::Column) {}

Section Section::with_gap(std::vector<WidgetBox> children, float gap)
{
    Section section;
    section.gap = gap;
    for (auto& child : children)
        section.append(std::move(child));
    return section;
}

LayoutStyle Section::node_style(float scale) const
{
    // The base style is taken first and then overridden; the other way round, it would replace
    // these two settings.
    LayoutStyle style = FlexBox::node_style(scale);
    style.align_items = Align::Stretch;
    style.width = Dimension::percent(1.0f);
    return style;
}

Size Section::measure(Size available) const
{
    double height = 0.0;
    double width = 0.0;
    bool first = true;
    for (const Widget* child : children()) {
        Size s = child->measure(available);
        // The gap goes between children, not before the first: heights 10, 20 and 30 with a gap of
        // 8 give 76. No children give 0.
        height += s.height + (first ? 0.0 : gap);
        width = std::max(width, s.width);
        first = false;
    }
    return Size{std::max(width, available.width), height};
}

} // namespace vesk_ui
