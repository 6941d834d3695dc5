#pragma once

#include <cstddef>
#include <deque>
#include <optional>
#include <string>

#include "base/result.hpp"
#include "vesk_actions/binding.hpp"
#include "vesk_ui/records.hpp"

namespace vesk_ui {

// The invocations of one bound action that a custom control emits, waiting
// for the toolkit to take them (oldest first, through the control's
// take_control_invocation). Unlike a stock control, which keeps only its
// latest invocation, every emission is kept, up to a bound: past it the
// oldest is dropped with a warning, so a control the toolkit does not drain
// cannot grow without end.
class ActionEmitter {
public:
    static constexpr std::size_t backlog_limit = 64;

    ActionEmitter() = default;
    explicit ActionEmitter(std::optional<vesk_actions::ActionBinding> binding) : binding_(std::move(binding)) {}

    // Turns the value into the action's arguments through the binding, has
    // the action's ActionSpec check them and build their JSON, and
    // queues the invocation. Nothing is queued when there is no binding or
    // the arguments are refused; the answer then says why.
    vesk::Status emit(const vesk_actions::ControlValue& value);

    std::optional<ControlInvocation> take();

    const std::optional<vesk_actions::ActionBinding>& binding() const { return binding_; }
    std::size_t pending() const { return queue_.size(); }

private:
    std::optional<vesk_actions::ActionBinding> binding_;
    std::deque<ControlInvocation> queue_;
};

} // namespace vesk_ui
