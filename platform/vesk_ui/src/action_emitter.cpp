/*
 * Turns a control's value into checked action arguments and queues them until take hands them out,
 * oldest first.
 */
#include "vesk_ui/action_emitter.hpp"

#include <fmt/format.h>

#include "base/log.hpp"
#include "vesk_ui/action_host.hpp"

namespace vesk_ui {

vesk::Status ActionEmitter::emit(const vesk_actions::ControlValue& value)
{
    if (!binding_)
        return vesk::fail("the control is bound to no action");
    auto args = VESK_TRY(ActionHost::args_from_json(binding_->arguments_for(value)));
    // Arguments are checked before the queue is touched, so a refused value never pushes out a
    // waiting one.
    auto json = binding_->spec.build_json(args);
    if (!json)
        return vesk::fail(fmt::format("invalid arguments: {}", json.error().sentence()));
    // Room is made before the push, so the newest value gets in and emit still succeeds, at the
    // cost of the oldest.
    if (queue_.size() >= backlog_limit) {
        queue_.pop_front();
        vesk::log::warn({.message = "control invocation backlog full; evicting oldest intent",
                         .error = fmt::format("limit {}", backlog_limit),
                         .subject = binding_->address().encode()});
    }
    queue_.push_back(ControlInvocation{binding_->address(), std::move(*json)});
    return {};
}

std::optional<ControlInvocation> ActionEmitter::take()
{
    if (queue_.empty())
        return std::nullopt;
    ControlInvocation oldest = std::move(queue_.front());
    queue_.pop_front();
    return oldest;
}

} // namespace vesk_ui
