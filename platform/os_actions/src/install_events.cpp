#include "os_actions/firmware_events.hpp"

namespace os_actions::firmware {

InstallEvents::InstallEvents(std::shared_ptr<detail::EventQueue> queue) : queue_(std::move(queue)) {}

std::optional<InstallEvent> InstallEvents::try_receive()
{
    std::lock_guard lock(queue_->mutex);
    if (queue_->events.empty())
        return std::nullopt;
    auto event = std::move(queue_->events.front());
    queue_->events.pop_front();
    return event;
}

bool InstallEvents::drained() const
{
    std::lock_guard lock(queue_->mutex);
    return queue_->closed && queue_->events.empty();
}

} // namespace os_actions::firmware
