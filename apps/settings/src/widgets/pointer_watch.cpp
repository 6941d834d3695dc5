#include "widgets/pointer_watch.hpp"

#include <utility>

namespace settings::widgets {

PointerWatch::PointerWatch(vesk_ui::WidgetBox child, vesk_ui::LocalState<bool> pointer_on)
    : pointer_on_(std::move(pointer_on))
{
    adopt(std::move(child));
}

vesk_ui::NodeId PointerWatch::build_layout(vesk_ui::LayoutTree& tree, vesk_ui::LayoutContext& context,
                                           vesk_ui::WidgetRegistry& registry)
{
    scale_ = context.scale;
    vesk_ui::LayoutStyle style;
    style.direction = vesk_ui::Direction::Column;
    style.align_items = vesk_ui::Align::Stretch;
    std::vector<vesk_ui::NodeId> nodes;
    for (auto& part : parts_)
        nodes.push_back(part->build_layout(tree, context, registry));
    vesk_ui::NodeId node = tree.new_node(style, nodes);
    registry.register_widget(node, *this);
    return node;
}

void PointerWatch::apply_layout(const vesk_ui::LayoutTree& tree, vesk_ui::NodeId node, vesk_ui::Point parent_offset)
{
    rect_ = tree.rect_at(node, parent_offset);
    const auto nodes = tree.children(node);
    for (std::size_t i = 0; i < parts_.size() && i < nodes.size(); ++i)
        parts_[i]->apply_layout(tree, nodes[i], vesk_ui::Point{rect_.left, rect_.top});
}

void PointerWatch::handle_event(const vesk_ui::Event& event, vesk_ui::EventContext& context)
{
    // Moves reach every widget of a parent they reach, inside or not; while
    // the pointer is on the list the watch holds the pointer, so the move
    // that leaves it reaches it too, wherever it goes. Leaving the window is
    // the pointer leaving the list too.
    std::optional<bool> on;
    if (event.kind == vesk_ui::event_kind::PointerMove)
        on = rect_.contains(context.logical(event.position));
    else if (event.kind == vesk_ui::event_kind::PointerLeave)
        on = false;
    if (on && *on != pointer_on_.get())
        pointer_on_.publish(*on);
    Composite::handle_event(event, context);
}

bool PointerWatch::wants_pointer_capture() const { return pointer_on_.get() || Composite::wants_pointer_capture(); }

vesk_ui::WidgetBox pointer_watch(vesk_ui::WidgetBox child, vesk_ui::LocalState<bool> pointer_on)
{
    return vesk_ui::boxed(PointerWatch(std::move(child), std::move(pointer_on)));
}

} // namespace settings::widgets
