#pragma once

// A service read made on a thread of its own, for readers on the interface
// thread (the catalogue, rebuilt as the window runs). Two ways to ask:
//
// - `get` never waits: it answers what the last read gave, and starts a
//   fresh read when none runs and the last one is older than a little while.
// - `fresh` waits, bounded, for a read begun after it was asked, for an
//   answer that must be true now (what a caller acts on); none when no such
//   read answered in time.
//
// One read runs at a time: a read asked for while one is out begins as soon
// as that one ends. A read that never ends holds only its own thread.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

namespace settings {

// How long a caller's query waits for a reading of the moment; the window
// stands still meanwhile, so it is short, and a service already busy with an
// earlier read is not waited for at all.
inline constexpr std::chrono::milliseconds query_wait{2000};

template <typename T>
class LastKnownReading {
public:
    using Clock = std::chrono::steady_clock;

    LastKnownReading(std::function<T()> read, T before_first_answer,
                     std::chrono::milliseconds fresh_for = std::chrono::seconds(2),
                     std::function<Clock::time_point()> now = &Clock::now)
        : state_(std::make_shared<State>())
    {
        state_->read = std::move(read);
        state_->fallback = std::move(before_first_answer);
        state_->fresh_for = fresh_for;
        state_->now = std::move(now);
    }

    T get() const
    {
        std::lock_guard guard(state_->mutex);
        const auto now = state_->now();
        if (!state_->reading && (!state_->started || now - *state_->started >= state_->fresh_for))
            ask_locked(now);
        return state_->last ? *state_->last : state_->fallback;
    }

    // Asks for a read begun from now on; `answer` waits for it.
    std::uint64_t ask() const
    {
        std::lock_guard guard(state_->mutex);
        return ask_locked(state_->now());
    }

    // The answer of a read begun after `ticket` was asked (or a newer one
    // posted while it was out); waits until `deadline` at most.
    std::optional<T> answer(std::uint64_t ticket, Clock::time_point deadline) const
    {
        std::unique_lock guard(state_->mutex);
        if (!state_->changed.wait_until(guard, deadline, [&] { return state_->answered >= ticket; }))
            return std::nullopt;
        return state_->last;
    }

    std::optional<T> fresh(std::chrono::milliseconds limit) const { return answer(ask(), Clock::now() + limit); }

    // A read is out: asked now, a new one would wait for it to end.
    bool reading() const
    {
        std::lock_guard guard(state_->mutex);
        return state_->reading;
    }

    // An answer read elsewhere (a pane's own worker): the newest from now.
    void post(T answer) const
    {
        {
            std::lock_guard guard(state_->mutex);
            state_->last = std::move(answer);
            state_->started = state_->now();
            ++state_->posted;
        }
    }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        std::function<T()> read;
        std::function<Clock::time_point()> now;
        T fallback;
        std::optional<T> last;
        std::chrono::milliseconds fresh_for{};
        std::optional<Clock::time_point> started;
        bool reading = false;
        std::uint64_t posted = 0;
        // Tickets: the last read asked for, the last begun, the last whose
        // answer is in.
        std::uint64_t asked = 0;
        std::uint64_t begun = 0;
        std::uint64_t answered = 0;
    };

    std::uint64_t ask_locked(Clock::time_point now) const
    {
        const std::uint64_t ticket = ++state_->asked;
        state_->started = now;
        if (state_->reading)
            return ticket;
        state_->reading = true;
        try {
            std::thread([state = state_] { run(state); }).detach();
        } catch (const std::system_error&) {
            state_->reading = false;
        }
        return ticket;
    }

    // Reads until no read is asked for that has not begun.
    static void run(const std::shared_ptr<State>& state)
    {
        std::unique_lock guard(state->mutex);
        while (state->begun < state->asked) {
            const std::uint64_t ticket = state->asked;
            const std::uint64_t posted = state->posted;
            state->begun = ticket;
            guard.unlock();
            T answer = state->read();
            guard.lock();
            // An answer posted while this read was out is newer.
            if (state->posted == posted)
                state->last = std::move(answer);
            if (state->answered < ticket)
                state->answered = ticket;
            state->changed.notify_all();
        }
        state->reading = false;
    }

    std::shared_ptr<State> state_;
};

} // namespace settings
