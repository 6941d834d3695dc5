#pragma once

// A channel for a worker that sends one message and ends. The receiving end
// never blocks in a frame and tells a message apart from a worker that went
// without sending one (its sending end dropped unused). A message sent after
// the receiver is gone is dropped.

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

#include "panes/shared/outcome.hpp"
#include "panes/shared/wake_slot.hpp"

namespace settings::panes {

template <typename T>
struct OneShotState {
    std::mutex mutex;
    std::condition_variable changed;
    std::optional<T> message;
    bool closed = false;
};

template <typename T>
class OneShotSender {
public:
    explicit OneShotSender(std::shared_ptr<OneShotState<T>> state) : state_(std::move(state)) {}
    OneShotSender(OneShotSender&&) noexcept = default;
    OneShotSender& operator=(OneShotSender&&) = delete;
    OneShotSender(const OneShotSender&) = delete;
    ~OneShotSender() { close(); }

    void send(T message)
    {
        if (!state_)
            return;
        {
            std::lock_guard guard(state_->mutex);
            if (!state_->closed)
                state_->message = std::move(message);
            state_->closed = true;
        }
        state_->changed.notify_all();
        state_.reset();
    }

private:
    void close()
    {
        if (!state_)
            return;
        {
            std::lock_guard guard(state_->mutex);
            state_->closed = true;
        }
        state_->changed.notify_all();
    }

    std::shared_ptr<OneShotState<T>> state_;
};

template <typename T>
class OneShotReceiver : JobRunner {
public:
    enum class Poll { Nothing, Message, Closed };
    struct Received {
        Poll poll = Poll::Nothing;
        std::optional<T> message;
        // With a message: the scope of the job that sent it.
        std::optional<JobScope> scope;
    };

    explicit OneShotReceiver(std::shared_ptr<OneShotState<T>> state) : state_(std::move(state)) {}

    // The message once sent; Closed when the worker ended without one.
    Received try_receive()
    {
        std::lock_guard guard(state_->mutex);
        if (state_->message)
            return {Poll::Message, std::exchange(state_->message, std::nullopt), issue_scope()};
        return {state_->closed ? Poll::Closed : Poll::Nothing, std::nullopt, std::nullopt};
    }

    // Waits up to `limit` for the worker to finish (tests, the benchmark).
    bool wait(std::chrono::milliseconds limit) const
    {
        std::unique_lock guard(state_->mutex);
        return state_->changed.wait_for(guard, limit, [&] { return state_->closed; });
    }

private:
    std::shared_ptr<OneShotState<T>> state_;
};

template <typename T>
std::pair<OneShotSender<T>, OneShotReceiver<T>> one_shot()
{
    auto state = std::make_shared<OneShotState<T>>();
    return {OneShotSender<T>(state), OneShotReceiver<T>(state)};
}

// Runs `work` on a thread of its own, which sends what it answers and then
// wakes the loop through `wake` (when given). The thread is detached: work
// that hangs holds only itself, and its late answer is dropped with the
// receiver. Without a thread the receiver reads a closed channel.
template <typename T, typename Work>
OneShotReceiver<T> start_one_shot(Work work, std::shared_ptr<const WakeSlot> wake)
{
    auto [sender, receiver] = one_shot<T>();
    try {
        std::thread([sender = std::move(sender), work = std::move(work), wake = std::move(wake)]() mutable {
            sender.send(work());
            if (wake)
                wake->wake();
        }).detach();
    } catch (const std::system_error&) {
        // The lambda, and the sender with it, is gone.
    }
    return std::move(receiver);
}

} // namespace settings::panes
