#pragma once

#include <vector>

#include "vesk_ui/event.hpp"

namespace vesk_ui {

class Widget;

// The usual way a container hands an event to its children:
//  - pointer moves, leaves and button releases reach every child, so each
//    can track hover and end its own press;
//  - presses and wheel turns go to the children from the topmost (last)
//    down, until one takes it;
//  - keys and text go to the children in order until one takes it
//    (focused widgets check their own focus).
void route_event_to_children(const std::vector<Widget*>& children, const Event& event, EventContext& context);

} // namespace vesk_ui
