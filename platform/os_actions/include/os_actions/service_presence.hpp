#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "base/result.hpp"

// Seeing a system service come onto the system and leave it, for a page
// that found the service missing and would ask it again only once it may
// answer.
namespace os_actions {

// A watch on one service, for as long as it lives.
class PresenceWatch {
public:
    virtual ~PresenceWatch() = default;
    // Whether the service is on the system, as last seen; none once that
    // can no longer be seen (the bus closed the watch).
    virtual std::optional<bool> present() const = 0;
};

class ServicePresence {
public:
    virtual ~ServicePresence() = default;
    // Starts watching: `changed` is called on a thread of the service layer
    // each time the service comes or goes, or the watch goes blind, while
    // the watch lives. Waits on
    // the system, so never on the interface thread; fails when the coming
    // and going cannot be seen (the system's message bus does not answer).
    virtual vesk::Result<std::unique_ptr<PresenceWatch>> watch(std::function<void()> changed) = 0;
};

} // namespace os_actions
