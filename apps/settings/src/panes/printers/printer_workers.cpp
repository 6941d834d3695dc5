/*
 * Runs blocking printer calls on detached threads and hands each result back through a
 * mutex-guarded slot. start_worker creates the slot, and the thread and the returned receiver
 * share its ownership, so either may finish first. The thread stores its message, notifies waiters
 * and then calls wake.
 */
#include "panes/printers/printer_workers.hpp"

#include <pthread.h>

#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

namespace settings::panes {

template <typename T>
struct WorkerReceiver<T>::Channel {
    mutable std::mutex mutex;
    mutable std::condition_variable arrived;
    std::optional<T> message;
};

template <typename T>
std::optional<T> WorkerReceiver<T>::try_receive()
{
    std::lock_guard guard(channel_->mutex);
    // The exchange empties the slot, so a message is handed out once. Moving alone would leave the
    // optional engaged with a moved-from value.
    return std::exchange(channel_->message, std::nullopt);
}

template <typename T>
bool WorkerReceiver<T>::wait(std::chrono::milliseconds limit) const
{
    std::unique_lock guard(channel_->mutex);
    // The predicate covers a message that arrived before the wait began as well as spurious
    // wakeups. Waiting does not take the message; try_receive does.
    return channel_->arrived.wait_for(guard, limit, [&] { return channel_->message.has_value(); });
}

// The member definitions are visible only in this source file, so each message type used elsewhere
// needs an explicit instantiation here.
template class WorkerReceiver<PrinterStatusSnapshot>;
template class WorkerReceiver<DiscoveryResult>;
template class WorkerReceiver<ScannerResult>;

namespace {

template <typename T, typename Work>
vesk::Result<WorkerReceiver<T>> start_worker(const char* thread_name, Work work, std::function<void()> wake)
{
    using Channel = typename WorkerReceiver<T>::Channel;
    auto channel = std::make_shared<Channel>();
    try {
        std::thread worker([channel, thread_name, work = std::move(work), wake = std::move(wake)]() mutable {
            (void)pthread_setname_np(pthread_self(), thread_name);
            // The slow call runs before the lock is taken, so try_receive is held up only for the
            // brief store below.
            T message = work();
            {
                std::lock_guard guard(channel->mutex);
                channel->message = std::move(message);
            }
            channel->arrived.notify_all();
            // The message is already stored when wake runs, so a receiver polled in response finds
            // it. An empty wake is allowed and skipped.
            if (wake)
                wake();
        });
        worker.detach();
    } catch (const std::system_error& error) {
        return vesk::fail(error.what());
    }
    return WorkerReceiver<T>(std::move(channel));
}

} // namespace

vesk::Result<StatusReceiver> start_status_worker(const PrinterBackend& backend, std::function<void()> wake)
{
    return start_worker<PrinterStatusSnapshot>(
        "vesk-printer-status",
        [backend] {
            // The lambda holds its own copy of the backend, which keeps the printing service alive
            // even if the caller's backend is destroyed meanwhile.
            auto queues = backend.queues();
            // A printing system that did not answer for the queues is not
            // asked for the jobs: that would only double the wait to say so.
            auto jobs = queues ? backend.jobs() : std::unexpected(queues.error());
            return PrinterStatusSnapshot{std::move(queues), std::move(jobs)};
        },
        std::move(wake));
}

vesk::Result<ScannerReceiver> start_scanner_worker(const PrinterBackend& backend, std::function<void()> wake)
{
    return start_worker<ScannerResult>("vesk-scanners", [backend] { return backend.scanners(); }, std::move(wake));
}

vesk::Result<DiscoveryReceiver> start_discovery_worker(const PrinterBackend& backend, std::function<void()> wake)
{
    return start_worker<DiscoveryResult>(
        "vesk-printer-discovery", [backend] { return backend.discover_driverless(); }, std::move(wake));
}

} // namespace settings::panes
