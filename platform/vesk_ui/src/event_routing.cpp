/*
 * Passes an event from a parent to its children, in an order and with a stopping rule that depend
 * on its kind.
 */
#include "vesk_ui/event_routing.hpp"

#include "vesk_ui/widget.hpp"

namespace vesk_ui {

void route_event_to_children(const std::vector<Widget*>& children, const Event& event, EventContext& context)
{
    // These reach every child even once handled, so that a widget can end a hover or a press when
    // the pointer is elsewhere.
    const bool broadcast = event.kind == event_kind::PointerMove || event.kind == event_kind::PointerLeave ||
                           (event.kind == event_kind::PointerButton && !event.pressed);
    if (broadcast) {
        for (Widget* child : children)
            child->handle_event(event, context);
        return;
    }
    if (event.kind == event_kind::PointerButton || event.kind == event_kind::Wheel) {
        // The last child is asked first, and the first to handle the event ends the search.
        for (auto it = children.rbegin(); it != children.rend() && !context.handled(); ++it)
            (*it)->handle_event(event, context);
        return;
    }
    for (Widget* child : children) {
        if (context.handled())
            return;
        child->handle_event(event, context);
    }
}

} // namespace vesk_ui
