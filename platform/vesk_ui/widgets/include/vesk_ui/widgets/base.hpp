#pragma once

#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "vesk_actions/binding.hpp"
#include "vesk_ui/widget.hpp"

// What every stock widget shares: value semantics until it is boxed, and
// the state of a control that can be bound to an action.
namespace vesk_ui {

// Stock widgets are built by value, builder fashion, and boxed when handed
// to a parent. Widget itself cannot be moved, because the toolkit holds
// pointers to laid-out widgets; a stock widget is moved only while it is
// being built, before anything points at it.
class MovableWidget : public Widget {
protected:
    MovableWidget() = default;
    MovableWidget(MovableWidget&&) noexcept : Widget() {}
    MovableWidget& operator=(MovableWidget&&) noexcept { return *this; }
};

// Boxes a built widget for a parent (Row::push, Container::with_child, ...).
template <typename W>
    requires std::is_base_of_v<Widget, std::remove_cvref_t<W>>
WidgetBox boxed(W&& widget)
{
    return std::make_unique<std::remove_cvref_t<W>>(std::forward<W>(widget));
}

// The state a control keeps besides its value: where it is, focus, the
// enabled flag, the transient pointer state, the action it is bound to and
// whether that action is currently available, the latest interaction
// environment, and the invocation waiting for the toolkit to take it.
struct ControlState {
    Rect rect;
    bool focused = false;
    bool enabled = true;
    bool hovered = false;
    bool pressed = false;
    std::optional<vesk_actions::ActionBinding> binding;
    bool available = true;
    InteractionEnvironment environment;
    std::optional<ControlInvocation> pending;
    float scale = 1.0f;
    float text_scale = 1.0f;

    // Enabled and, when bound, its action available.
    bool usable() const { return enabled && (!binding || available); }
    void bind(vesk_actions::ActionBinding action);
    void refresh(const ActionAvailability& source);
    // The encoded address of the bound action, or empty.
    std::string action_address() const;
    // Leaves an invocation of the bound action with the control's value;
    // a later change replaces one the toolkit has not taken yet.
    void queue(const vesk_actions::ControlValue& value);
    std::optional<ControlInvocation> take();
    // Stores the environment; an inactive window drops hover and press.
    void set_environment(const InteractionEnvironment& env);
};

} // namespace vesk_ui
