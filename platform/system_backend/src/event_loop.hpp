#pragma once

// A connection's event loop on a thread of its own, for a connection that
// serves calls (the pairing agent) or signals (a name watch). sdbus-c++'s
// own loop thread ends the program when the bus closes the connection; this
// one just ends and says so. Private to this library.

#include <functional>
#include <memory>
#include <thread>

#include <sdbus-c++/sdbus-c++.h>

#include "base/result.hpp"

namespace system_backend::detail {

class EventLoopThread {
public:
    // `lost` is called on the loop's thread when the bus closed the
    // connection and the loop ended on its own. Fails when no thread can be
    // started.
    static vesk::Result<std::unique_ptr<EventLoopThread>> start(sdbus::IConnection& connection,
                                                                std::function<void()> lost = {});
    // Leaves the loop and waits for its thread, which only ever waits on
    // its own poll, never on the bus.
    ~EventLoopThread();
    EventLoopThread(const EventLoopThread&) = delete;
    EventLoopThread& operator=(const EventLoopThread&) = delete;

private:
    explicit EventLoopThread(sdbus::IConnection& connection) : connection_(connection) {}

    sdbus::IConnection& connection_;
    std::thread thread_;
};

} // namespace system_backend::detail
