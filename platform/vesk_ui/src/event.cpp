/*
 * Builds input events from plain values. Each builder starts from a default Event and sets only
 * the fields its kind needs; none sets the time, which is left to the sender. Positions are in
 * physical pixels.
 */
#include "vesk_ui/event.hpp"

namespace vesk_ui {

Event Event::key_press(Key key, Modifiers modifiers)
{
    Event e;
    e.kind = event_kind::Key;
    e.key = key;
    e.key_state = KeyPressed;
    e.modifiers = modifiers;
    return e;
}

Event Event::key_release(Key key, Modifiers modifiers)
{
    // Differs from a press only in its state, so both carry the same key and modifiers.
    Event e = key_press(key, modifiers);
    e.key_state = KeyReleased;
    return e;
}

Event Event::character(std::string text, Modifiers modifiers)
{
    // A key press that also carries its text, unlike text_input, which has no key.
    Event e = key_press(Key::Character, modifiers);
    e.text = std::move(text);
    return e;
}

Event Event::text_input(std::string text)
{
    Event e;
    e.kind = event_kind::TextInput;
    e.text = std::move(text);
    return e;
}

Event Event::pointer_move(Point physical)
{
    Event e;
    e.kind = event_kind::PointerMove;
    e.position = physical;
    return e;
}

Event Event::pointer_button(Point physical, std::uint8_t button, bool pressed)
{
    Event e;
    e.kind = event_kind::PointerButton;
    e.position = physical;
    e.button = button;
    e.pressed = pressed;
    return e;
}

Event Event::wheel(Point physical, double dx, double dy)
{
    Event e;
    e.kind = event_kind::Wheel;
    e.position = physical;
    e.wheel_dx = dx;
    e.wheel_dy = dy;
    return e;
}

} // namespace vesk_ui
