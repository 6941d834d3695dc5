/*
 * Runs a connection's event loop on its own thread from start until the object is destroyed; the
 * connection is only referenced, so it must outlive the object.
 */
#include "event_loop.hpp"

#include <system_error>

#include <fmt/format.h>

namespace system_backend::detail {

vesk::Result<std::unique_ptr<EventLoopThread>> EventLoopThread::start(sdbus::IConnection& connection,
                                                                      std::function<void()> lost)
{
    std::unique_ptr<EventLoopThread> loop(new EventLoopThread(connection));
    try {
        loop->thread_ = std::thread([&connection, lost = std::move(lost)] {
            try {
                connection.enterEventLoop();
            } catch (const sdbus::Error&) {
                // Reached only when the loop throws; a loop left through the destructor returns
                // normally and lost stays uncalled.
                if (lost)
                    lost();
            }
        });
    } catch (const std::system_error& error) {
        return vesk::fail(fmt::format("No thread could be started to serve the system bus: {}", error.what()));
    }
    return loop;
}

EventLoopThread::~EventLoopThread()
{
    // Must precede the join, which would otherwise wait on a running loop.
    connection_.leaveEventLoop();
    if (thread_.joinable())
        thread_.join();
}

} // namespace system_backend::detail
