#pragma once

// One-shot workers of the Updates pane. Each runs one job on a thread of its
// own, sends exactly one message over its channel and wakes the
// user-interface thread; the pane takes the message without blocking in its
// synchronisation. A pane that is dropped first drops the channel, and the
// worker's message goes nowhere.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include <pthread.h>

#include "base/result.hpp"
#include "panes/shared/outcome.hpp"

namespace settings::panes::updates {

template <typename T>
class JobReceiver : JobRunner {
public:
    struct Channel {
        std::mutex mutex;
        std::condition_variable ended;
        std::optional<T> message;
        bool worker_ended = false;
    };

    // What a look at the channel found.
    enum class Look : std::uint8_t { Waiting, Arrived, WorkerGone };

    explicit JobReceiver(std::shared_ptr<Channel> channel) : channel_(std::move(channel)) {}

    // Never blocks. Arrived puts the message in `out`; WorkerGone means the
    // worker ended without sending.
    Look try_receive(std::optional<T>& out)
    {
        std::lock_guard guard(channel_->mutex);
        if (channel_->message) {
            out = std::exchange(channel_->message, std::nullopt);
            return Look::Arrived;
        }
        return channel_->worker_ended ? Look::WorkerGone : Look::Waiting;
    }

    // The same; an arrived message comes with the scope of the job that
    // sent it, for the success it says.
    Look try_receive(std::optional<T>& out, std::optional<JobScope>& scope)
    {
        const Look look = try_receive(out);
        if (look == Look::Arrived)
            scope = issue_scope();
        return look;
    }

    // For tests: waits up to `limit` for the worker to end.
    bool wait(std::chrono::milliseconds limit) const
    {
        std::unique_lock guard(channel_->mutex);
        return channel_->ended.wait_for(guard, limit, [&] { return channel_->worker_ended; });
    }

private:
    std::shared_ptr<Channel> channel_;
};

// Starts `work` (returning T) on a thread with that name. The error is the
// system's when the thread cannot start.
template <typename T, typename Work>
vesk::Result<JobReceiver<T>> start_job(const char* thread_name, Work work, std::function<void()> wake)
{
    using Channel = typename JobReceiver<T>::Channel;
    auto channel = std::make_shared<Channel>();
    try {
        std::thread worker([channel, thread_name, work = std::move(work), wake = std::move(wake)]() mutable {
            (void)pthread_setname_np(pthread_self(), thread_name);
            std::optional<T> message;
            try {
                message.emplace(work());
            } catch (...) {
                // Ends without a message: the pane reports the worker stopped.
            }
            {
                std::lock_guard guard(channel->mutex);
                channel->message = std::move(message);
                channel->worker_ended = true;
            }
            channel->ended.notify_all();
            if (wake)
                wake();
        });
        worker.detach();
    } catch (const std::system_error& error) {
        return vesk::fail(error.what());
    }
    return JobReceiver<T>(std::move(channel));
}

} // namespace settings::panes::updates
