#pragma once

// A channel between a pane and one of its worker threads: any number of
// senders, one receiver. Receiving ends once every sender is gone and the
// queue is empty; sending fails once the receiver is gone. A channel made
// with a wake calls it after each value sent, so a receiver on the
// user-interface thread takes the value without waiting for input.

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace settings::section_actions::device {

namespace channel_detail {

template <typename T>
struct Shared {
    std::mutex mutex;
    std::condition_variable ready;
    std::deque<T> queue;
    std::size_t senders = 0;
    bool receiver_alive = true;
    std::function<void()> wake;
};

} // namespace channel_detail

template <typename T>
class Sender {
public:
    explicit Sender(std::shared_ptr<channel_detail::Shared<T>> shared) : shared_(std::move(shared))
    {
        std::lock_guard lock(shared_->mutex);
        ++shared_->senders;
    }
    Sender(const Sender& other) : Sender(other.shared_) {}
    Sender(Sender&& other) noexcept = default;
    Sender& operator=(const Sender&) = delete;
    Sender& operator=(Sender&&) = delete;
    ~Sender()
    {
        if (!shared_)
            return;
        {
            std::lock_guard lock(shared_->mutex);
            --shared_->senders;
        }
        shared_->ready.notify_all();
    }

    // False when the receiver is gone; the value is then dropped.
    bool send(T value) const
    {
        {
            std::lock_guard lock(shared_->mutex);
            if (!shared_->receiver_alive)
                return false;
            shared_->queue.push_back(std::move(value));
        }
        shared_->ready.notify_one();
        if (shared_->wake)
            shared_->wake();
        return true;
    }

private:
    std::shared_ptr<channel_detail::Shared<T>> shared_;
};

template <typename T>
class Receiver {
public:
    explicit Receiver(std::shared_ptr<channel_detail::Shared<T>> shared) : shared_(std::move(shared)) {}
    Receiver(Receiver&&) noexcept = default;
    Receiver& operator=(Receiver&&) = delete;
    Receiver(const Receiver&) = delete;
    Receiver& operator=(const Receiver&) = delete;
    ~Receiver()
    {
        if (!shared_)
            return;
        std::lock_guard lock(shared_->mutex);
        shared_->receiver_alive = false;
        shared_->queue.clear();
    }

    // Waits for the next value; none once every sender is gone and nothing
    // is left.
    std::optional<T> recv()
    {
        std::unique_lock lock(shared_->mutex);
        shared_->ready.wait(lock, [&] { return !shared_->queue.empty() || shared_->senders == 0; });
        return take(lock);
    }

    // The next value when one is waiting; never blocks.
    std::optional<T> try_recv()
    {
        std::unique_lock lock(shared_->mutex);
        return take(lock);
    }

private:
    std::optional<T> take(std::unique_lock<std::mutex>&)
    {
        if (shared_->queue.empty())
            return std::nullopt;
        T value = std::move(shared_->queue.front());
        shared_->queue.pop_front();
        return value;
    }

    std::shared_ptr<channel_detail::Shared<T>> shared_;
};

template <typename T>
std::pair<Sender<T>, Receiver<T>> make_channel(std::function<void()> wake = {})
{
    auto shared = std::make_shared<channel_detail::Shared<T>>();
    shared->wake = std::move(wake);
    return {Sender<T>(shared), Receiver<T>(shared)};
}

} // namespace settings::section_actions::device
