/*
 * Wakes waiting threads and an optional callback through state held behind a shared pointer and
 * guarded by one mutex. Each wake raises a count, and a waiter passes the count it last saw, so a
 * wake that comes before the wait isn't lost. Closing ends the waits and makes later wakes do
 * nothing.
 */
#include "vesk_ui/wake.hpp"

#include <condition_variable>
#include <mutex>

namespace vesk_ui::wake {

struct WakeHandle::State {
    mutable std::mutex mutex;
    std::condition_variable changed;
    std::uint64_t count = 0;
    bool closed = false;
    std::function<void()> notifier;
};

WakeHandle::WakeHandle() : state_(std::make_shared<State>()) {}

bool WakeHandle::authorize_publication() const
{
    std::lock_guard guard(state_->mutex);
    return !state_->closed;
}

void WakeHandle::wake() const
{
    std::function<void()> notifier;
    {
        std::lock_guard guard(state_->mutex);
        if (state_->closed)
            return;
        ++state_->count;
        // Copied under the lock so that a concurrent set_notifier() or close() can't destroy it
        // mid-call; the copy may still run just after close().
        notifier = state_->notifier;
    }
    state_->changed.notify_all();
    // Outside the lock: the notifier may take locks of its own.
    if (notifier)
        notifier();
}

void WakeHandle::close() const
{
    {
        std::lock_guard guard(state_->mutex);
        state_->closed = true;
        state_->notifier = nullptr;
    }
    state_->changed.notify_all();
}

bool WakeHandle::is_closed() const
{
    std::lock_guard guard(state_->mutex);
    return state_->closed;
}

std::uint64_t WakeHandle::wake_count() const
{
    std::lock_guard guard(state_->mutex);
    return state_->count;
}

std::uint64_t WakeHandle::wait(std::uint64_t seen,
                               std::optional<std::chrono::steady_clock::time_point> deadline) const
{
    std::unique_lock guard(state_->mutex);
    auto ready = [&] { return state_->closed || state_->count != seen; };
    if (deadline)
        state_->changed.wait_until(guard, *deadline, ready);
    else
        state_->changed.wait(guard, ready);
    // Also returned after a timeout or a close, when it may equal seen.
    return state_->count;
}

void WakeHandle::set_notifier(std::function<void()> notifier) const
{
    std::lock_guard guard(state_->mutex);
    state_->notifier = std::move(notifier);
}

} // namespace vesk_ui::wake
