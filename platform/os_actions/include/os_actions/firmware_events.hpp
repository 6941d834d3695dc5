#pragma once

// The sending end of an installation's events, for the back ends that run
// an installation.

#include <deque>
#include <mutex>

#include "os_actions/firmware.hpp"

namespace os_actions::firmware::detail {

struct EventQueue {
    mutable std::mutex mutex;
    std::deque<InstallEvent> events;
    bool closed = false;

    void send(InstallEvent event)
    {
        std::lock_guard lock(mutex);
        events.push_back(std::move(event));
    }
    void close()
    {
        std::lock_guard lock(mutex);
        closed = true;
    }
};

} // namespace os_actions::firmware::detail
