#include "vesk_ui/widgets/scrollable.hpp"

#include <algorithm>
#include <cmath>

#include "support.hpp"
#include "vesk_ui/widgets/container.hpp"

namespace vesk_ui {

namespace {

// Three lines of body text.
constexpr double WheelLines = 48.0;
constexpr double RevealMargin = 8.0;

} // namespace

double wheel_notch(double view_height)
{
    return std::max(WheelLines, std::cbrt(std::max(0.0, view_height) * std::max(0.0, view_height)));
}

Scrollable Scrollable::with_child(WidgetBox child)
{
    Scrollable area;
    area.child_ = std::move(child);
    return area;
}

double Scrollable::max_offset() const { return std::max(0.0, extent() - rect_.height()); }

void Scrollable::scroll_to(double offset)
{
    offset = std::max(0.0, offset);
    if (!rect_.is_zero())
        offset = std::min(offset, max_offset());
    if (offset == offset_)
        return;
    // Scrolling back up gives the held room back, never past the view.
    if (held_bottom_ > content_height_ && offset < offset_)
        held_bottom_ = std::max(content_height_, offset + rect_.height());
    offset_ = offset;
    scrolled_ = true;
    redraw_ = true;
}

void Scrollable::sync(SyncContext& context, const FrameInfo& frame)
{
    if (child_)
        child_->sync(context, frame);
}

namespace {

const Widget* focused_descendant(const Widget& widget)
{
    for (const Widget* child : widget.children()) {
        if (child->is_focused())
            return child;
        if (const Widget* inner = focused_descendant(*child))
            return inner;
    }
    return nullptr;
}

// The sticky boxes inside, outside any inner scroll area.
void sticky_boxes(Widget& widget, std::vector<Container*>& out)
{
    widget.for_each_child_mut([&](Widget& child) {
        if (as_final<Scrollable>(child) != nullptr)
            return;
        if (auto* box = as_final<Container>(child); box && box->is_sticky())
            out.push_back(box);
        sticky_boxes(child, out);
    });
}

std::vector<Container*> pinned_boxes(Widget* child)
{
    std::vector<Container*> boxes;
    if (child != nullptr)
        sticky_boxes(*child, boxes);
    std::erase_if(boxes, [](Container* box) { return !box->pinned(); });
    return boxes;
}

// The first descendant that asks to be seen, its request taken.
Widget* revealing_descendant(Widget& widget)
{
    Widget* shown = nullptr;
    widget.for_each_child_mut([&](Widget& child) {
        shown = child.take_reveal_request() ? &child : revealing_descendant(child);
        return shown != nullptr;
    });
    return shown;
}

} // namespace

bool Scrollable::update()
{
    const double before = offset_;
    // A part that asks to be seen (a form a press opened) is looked for
    // before the content updates: a list inside would otherwise take the
    // request for its own scroll and leave this view where it was. It
    // shows whole where it fits; the focused control is brought into view
    // after it, so the field that took the keyboard stays in sight when the
    // part is taller than the view.
    if (RevealRequest::any_outstanding())
        if (Widget* shown = revealing_descendant(*this))
            reveal_descendant(*shown);
    // Focus that moves onto a control scrolled out of view (Tab, a click, a
    // focus request) brings it into view. A rebuilt control that keeps the
    // keyboard under its id is no move: the page stays where the person
    // turned it. The content is searched only after focus moved somewhere.
    if (const std::uint64_t moves = focus_moves(); moves != focus_moves_seen_) {
        focus_moves_seen_ = moves;
        if (const Widget* focused = focused_descendant(*this))
            reveal_descendant(*focused);
    }
    const bool changed = child_ && child_->update();
    return changed || offset_ != before;
}

NodeId Scrollable::build_layout(LayoutTree& tree, LayoutContext& context, WidgetRegistry& registry)
{
    scale_ = context.scale;
    LayoutStyle style;
    style.direction = Direction::Column;
    style.align_items = Align::Stretch;
    if (height) {
        style.height = Dimension::points(*height * context.scale);
        style.shrink = 0.0f;
    } else {
        style.grow = 1.0f;
        style.basis = Dimension::points(0.0f);
    }
    NodeId node;
    if (child_) {
        NodeId inner = child_->build_layout(tree, context, registry);
        // The content keeps its full height; the area shows a window of it.
        LayoutStyle content = tree.style(inner);
        content.shrink = 0.0f;
        tree.set_style(inner, content);
        node = tree.new_node(style, std::span<const NodeId>(&inner, 1));
    } else {
        node = tree.new_leaf(style);
    }
    registry.register_widget(node, *this);
    return node;
}

void Scrollable::apply_layout(const LayoutTree& tree, NodeId node, Point parent_offset)
{
    const double height_before = rect_.height();
    rect_ = tree.rect_at(node, parent_offset);
    content_height_ = 0.0;
    if (auto inner = tree.child(node, 0)) {
        NodeLayout l = tree.layout_or_zero(*inner);
        content_height_ = static_cast<double>(l.y + l.height);
    }
    // Content that shrinks under a scrolled view (a list read again, a card
    // that closes) would pull the page down under the pointer; the area
    // keeps the room instead. A view of another height lays out afresh.
    if (rect_.height() != height_before)
        held_bottom_ = 0.0;
    else if (offset_ > 0.0 && content_height_ < offset_ + rect_.height())
        held_bottom_ = std::max(held_bottom_, offset_ + rect_.height());
    if (held_bottom_ <= content_height_)
        held_bottom_ = 0.0;
    offset_ = std::clamp(offset_, 0.0, max_offset());
    laid_offset_ = offset_;
    scrolled_ = false;
    laid_in_ = nullptr;
    if (child_)
        if (auto inner = tree.child(node, 0)) {
            child_->apply_layout(tree, *inner, Point{rect_.left, rect_.top - offset_});
            laid_in_ = &tree;
            content_node_ = *inner;
        }
    pin_sticky_boxes(tree);
}

void Scrollable::pin_sticky_boxes(const LayoutTree& tree)
{
    // A sticky box scrolled past stays at the edge it left by, unless it
    // would take most of the area.
    std::vector<Container*> sticky;
    if (child_)
        sticky_boxes(*child_, sticky);
    for (Container* box : sticky) {
        const Rect r = box->get_rect();
        double shift = 0.0;
        if (r.has_area() && r.height() <= rect_.height() / 2.0) {
            if (r.top < rect_.top)
                shift = rect_.top - r.top;
            else if (r.bottom > rect_.bottom)
                shift = rect_.bottom - r.bottom;
        }
        box->pin(tree, shift);
    }
}

void Scrollable::reposition(const EventContext& context)
{
    // A scroll moves the content, it changes no size: the children are
    // placed again from the frame's layout instead of laying the whole
    // window out again.
    if (!scrolled_ || laid_in_ == nullptr || context.layout() != laid_in_ || child_->is_layout_dirty()
        || child_->layout_needs_measure())
        return;
    child_->apply_layout(*laid_in_, content_node_, Point{rect_.left, rect_.top - offset_});
    pin_sticky_boxes(*laid_in_);
    laid_offset_ = offset_;
    scrolled_ = false;
}

void Scrollable::draw(Scene& scene, const Affine& transform, const std::optional<Rect>& clip, TextRenderer& text,
                      const Theme& theme)
{
    Rect visible = clip ? rect_.intersect(*clip) : rect_;
    scene.push_clip(transform, visible);
    if (child_)
        child_->draw_with_presence(scene, transform, visible, text, theme, PresenceContext{visible, 1.0f});
    for (Container* box : pinned_boxes(child_.get()))
        box->draw_pinned(scene, transform, visible, text, theme);
    scene.pop_clip();
    if (max_offset() > 0.0 && rect_.height() > 0.0) {
        // A thin indicator of where the window stands in the content.
        double track = rect_.height() - 8.0;
        double thumb = std::max(24.0, track * rect_.height() / extent());
        double top = rect_.top + 4.0 + (track - thumb) * (offset_ / max_offset());
        Rect bar{rect_.right - 7.0, top, rect_.right - 3.0, top + thumb};
        scene.fill_rounded_rect(transform, bar, 2.0, theme.colors.text_secondary.with_alpha(0.45f));
    }
}

void Scrollable::handle_event(const Event& event, EventContext& context)
{
    if (!child_)
        return;
    if (support::is_pointer(event)) {
        const Point at = support::pointer(event, context);
        bool inside = rect_.contains(at);
        // Pinned boxes lie over the content: they see the pointer first, and
        // a press on one never reaches what lies under it.
        bool over_pinned = false;
        for (Container* box : pinned_boxes(child_.get())) {
            box->handle_pinned_event(event, context);
            over_pinned = over_pinned || box->get_rect().contains(at);
        }
        const bool covered = over_pinned && support::is_press(event);
        // Content scrolled out of the window cannot be pointed at, unless a
        // descendant holds the pointer.
        if ((inside || child_->wants_pointer_capture()) && !covered)
            child_->handle_event(event, context);
        if (!context.handled() && inside && event.kind == event_kind::Wheel && max_offset() > 0.0) {
            double before = offset_;
            scroll_to(offset_ + event.wheel_dy * wheel_notch(rect_.height()));
            if (offset_ != before) {
                reposition(context);
                context.set_handled();
                context.request_redraw();
            }
        }
        return;
    }
    child_->handle_event(event, context);
    if (context.handled() || !support::is_key_press(event))
        return;
    // Page keys scroll when no focused control used them.
    if (event.key == Key::PageDown)
        scroll_to(offset_ + rect_.height() * 0.9);
    else if (event.key == Key::PageUp)
        scroll_to(offset_ - rect_.height() * 0.9);
    reposition(context);
}

std::vector<const Widget*> Scrollable::children() const
{
    if (!child_)
        return {};
    return {child_.get()};
}

std::vector<Widget*> Scrollable::children_mut()
{
    if (!child_)
        return {};
    return {child_.get()};
}

bool Scrollable::for_each_child_mut(MutVisitor visitor) { return child_ && visitor(*child_); }

bool Scrollable::reveal_descendant(const Widget& target)
{
    if (!child_)
        return false;
    bool inside = child_.get() == &target || child_->reveal_descendant(target);
    if (!inside)
        return false;
    Rect r = target.get_rect();
    if (r.is_zero() || rect_.is_zero())
        return true;
    // Rectangles stand where the last layout put them: a scroll since then
    // (an earlier reveal in the same frame) has moved them by its distance.
    const double shift = offset_ - laid_offset_;
    r.top -= shift;
    r.bottom -= shift;
    if (r.top < rect_.top)
        scroll_to(offset_ - (rect_.top - r.top) - RevealMargin);
    else if (r.bottom > rect_.bottom)
        scroll_to(offset_ + std::min(r.bottom - rect_.bottom + RevealMargin, r.top - rect_.top));
    return true;
}

std::optional<Rect> Scrollable::child_clip_rect() const { return rect_; }

bool Scrollable::wants_pointer_capture() const { return child_ && child_->wants_pointer_capture(); }

bool Scrollable::needs_animation_frame() const { return child_ && child_->needs_animation_frame(); }

bool Scrollable::take_structure_dirty() { return child_ && child_->take_structure_dirty(); }

bool Scrollable::needs_redraw() const { return redraw_ || !child_ || child_->needs_redraw(); }

void Scrollable::mark_drawn()
{
    redraw_ = false;
    if (child_)
        child_->mark_drawn();
}

bool Scrollable::is_layout_dirty() const { return scrolled_ || !child_ || child_->is_layout_dirty(); }

bool Scrollable::layout_needs_measure() const
{
    return scrolled_ || !child_ || child_->layout_needs_measure();
}

} // namespace vesk_ui
