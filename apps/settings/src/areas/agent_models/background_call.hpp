#pragma once

// One call to the model manager on a thread of its own. The thread sends
// exactly one result over a channel that the pane drains without blocking in
// its synchronisation, then wakes the user-interface thread. The thread is
// detached: when the pane goes first, the call still runs to its end (or to
// its stop) and its result is dropped with the channel.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <system_error>
#include <thread>
#include <utility>

namespace settings::areas::agent_models {

template <typename T>
class BackgroundCall {
public:
    using Work = std::function<T(std::stop_token)>;

    // Starts the call; none when no thread could be started.
    static std::optional<BackgroundCall> start(Work work, std::function<void()> wake)
    {
        auto channel = std::make_shared<Channel>();
        std::stop_source stop;
        try {
            std::thread worker([channel, token = stop.get_token(), work = std::move(work),
                                wake = std::move(wake)]() mutable {
                T result = work(token);
                {
                    std::lock_guard guard(channel->mutex);
                    channel->result = std::move(result);
                }
                channel->arrived.notify_all();
                if (wake)
                    wake();
            });
            worker.detach();
        } catch (const std::system_error&) {
            return std::nullopt;
        }
        return BackgroundCall(std::move(channel), std::move(stop));
    }

    // The result once it has arrived; never blocks.
    std::optional<T> try_receive()
    {
        std::lock_guard guard(channel_->mutex);
        return std::exchange(channel_->result, std::nullopt);
    }

    // Waits up to `limit` for the result; answers whether it is there.
    bool wait(std::chrono::milliseconds limit) const
    {
        std::unique_lock guard(channel_->mutex);
        return channel_->arrived.wait_for(guard, limit, [&] { return channel_->result.has_value(); });
    }

    // Asks the call to end early; its result still arrives.
    void request_stop() { stop_.request_stop(); }
    bool stop_requested() const { return stop_.stop_requested(); }

private:
    struct Channel {
        std::mutex mutex;
        std::condition_variable arrived;
        std::optional<T> result;
    };

    BackgroundCall(std::shared_ptr<Channel> channel, std::stop_source stop)
        : channel_(std::move(channel)), stop_(std::move(stop))
    {
    }

    std::shared_ptr<Channel> channel_;
    std::stop_source stop_;
};

} // namespace settings::areas::agent_models
