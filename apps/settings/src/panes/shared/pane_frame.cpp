/*
 * Wraps one child view, built on demand, and passes layout, drawing, events and synchronisation to
 * it. A rebuild request marks the view stale when the structure is checked, and the next layout
 * build replaces the child. Events the child handles leave a mark that the next request for a
 * change context takes.
 */
#include "panes/shared/pane_frame.hpp"

#include <span>

#include "catalogue/bindings.hpp"

namespace settings::panes {

vesk_ui::NodeId PaneFrame::build_layout(vesk_ui::LayoutTree& tree, vesk_ui::LayoutContext& context,
                                        vesk_ui::WidgetRegistry& registry)
{
    // The view is kept from one layout to the next unless marked stale. view_built gets the new
    // tree before its first layout, which is the moment to bind pointers into it; those into the
    // replaced view must not be used after this.
    if (!child_ || view_stale_) {
        child_ = build_view();
        view_stale_ = false;
        view_built(*child_);
    }
    vesk_ui::NodeId inner = child_->build_layout(tree, context, registry);
    // The pane's own box lets its content fill the width it is given.
    vesk_ui::LayoutStyle style;
    style.direction = vesk_ui::Direction::Column;
    style.align_items = vesk_ui::Align::Stretch;
    style.grow = 1.0f;
    // The child's node is the only one under the pane's, which is why apply_layout looks for it at
    // index 0.
    vesk_ui::NodeId node = tree.new_node(style, std::span<const vesk_ui::NodeId>(&inner, 1));
    registry.register_widget(node, *this);
    return node;
}

void PaneFrame::apply_layout(const vesk_ui::LayoutTree& tree, vesk_ui::NodeId node, vesk_ui::Point parent_offset)
{
    // The box is relative to its parent: an offset of 100 with x 8 and width 200 gives left 108
    // and right 308. The child then takes this box's top left corner as its own offset.
    vesk_ui::NodeLayout box = tree.layout_or_zero(node);
    // Inner sums in single precision, as the layout computed them.
    rect_ = vesk_ui::Rect{parent_offset.x + box.x, parent_offset.y + box.y,
                          parent_offset.x + static_cast<double>(box.x + box.width),
                          parent_offset.y + static_cast<double>(box.y + box.height)};
    if (!child_)
        return;
    if (auto inner = tree.child(node, 0))
        child_->apply_layout(tree, *inner, vesk_ui::Point{rect_.left, rect_.top});
}

void PaneFrame::draw(vesk_ui::Scene& scene, const vesk_ui::Affine& transform, const std::optional<vesk_ui::Rect>& clip,
                     vesk_ui::TextRenderer& text, const vesk_ui::Theme& theme)
{
    if (child_)
        child_->draw(scene, transform, clip, text, theme);
}

void PaneFrame::handle_event(const vesk_ui::Event& event, vesk_ui::EventContext& context)
{
    if (!child_)
        return;
    // Only an event that becomes handled inside the child counts as an interaction; one that
    // arrived already handled belongs to someone else.
    const bool handled_before = context.handled();
    child_->handle_event(event, context);
    if (!handled_before && context.handled())
        interaction_pending_ = true;
}

std::vector<const vesk_ui::Widget*> PaneFrame::children() const
{
    if (!child_)
        return {};
    return {child_.get()};
}

std::vector<vesk_ui::Widget*> PaneFrame::children_mut()
{
    if (!child_)
        return {};
    return {child_.get()};
}

bool PaneFrame::for_each_child_mut(MutVisitor visitor) { return child_ && visitor(*child_); }

bool PaneFrame::take_structure_dirty()
{
    // The pane's own request comes first and the child is not asked, since it is about to be
    // replaced. Otherwise a dirty child is reported but kept, and only the layout around it is
    // built again.
    if (take_rebuild()) {
        mark_view_stale();
        return true;
    }
    bool dirty = false;
    if (child_)
        dirty = child_->take_structure_dirty();
    return dirty;
}

void PaneFrame::view_built(vesk_ui::Widget&) {}

void PaneFrame::sync_view(vesk_ui::SyncContext& context, const vesk_ui::FrameInfo& frame)
{
    if (child_)
        child_->sync(context, frame);
}

std::optional<vesk_actions::ActionContext> PaneFrame::change_context(std::string_view pane_id,
                                                                     std::string_view title,
                                                                     std::string_view label)
{
    // Taking the mark clears it, so one interaction counts for a single call. Without a mark the
    // child's needs_commit decides, which covers a change still waiting in a control after its
    // event has passed.
    bool pending = std::exchange(interaction_pending_, false);
    if (!pending && child_)
        pending = child_->needs_commit();
    return actions::preference_context(pending, pane_id, title, label);
}

} // namespace settings::panes
