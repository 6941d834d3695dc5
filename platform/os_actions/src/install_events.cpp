/*
 * Names the firmware of a device and hands queued install events to a consumer that polls. Both
 * queue methods take the queue's own mutex, and neither waits for an event to arrive.
 */
#include "os_actions/firmware_events.hpp"

#include <algorithm>
#include <cctype>

namespace os_actions::firmware {

std::string firmware_of(std::string_view device_name)
{
    constexpr std::string_view word = "firmware";
    // The size test guards the subtraction from wrapping. "Dock" becomes "Dock firmware", while
    // "Dock Firmware" stays as it is.
    const bool named_for_it =
        device_name.size() >= word.size() &&
        std::ranges::equal(device_name.substr(device_name.size() - word.size()), word,
                           [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
    return named_for_it ? std::string(device_name) : std::string(device_name) + " firmware";
}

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
    // Being closed is not enough: events still queued must be received first.
    return queue_->closed && queue_->events.empty();
}

} // namespace os_actions::firmware
