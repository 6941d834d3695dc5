#pragma once

// A service read made on a thread of its own, for readers on the interface
// thread (the catalogue, rebuilt as the window runs). Ways to ask:
//
// - `get` never waits: it answers what the last read gave, and starts a
//   fresh read when none runs and the last one is older than a little while.
// - `answer_since` never waits either: for a caller's query that must be
//   answered with what is true when it arrived, it answers a read begun
//   since, once one is in; until then it asks for one and has it call back
//   when it answers, so the query is asked again then.
// - `fresh` waits, bounded, for a read begun after it was asked: for threads
//   other than the interface thread, where waiting is allowed.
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
#include <utility>
#include <vector>

#include "base/interface_thread.hpp"

namespace settings {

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
        vesk::refuse_on_interface_thread("waiting for a service reading");
        std::unique_lock guard(state_->mutex);
        if (!state_->changed.wait_until(guard, deadline, [&] { return state_->answered >= ticket; }))
            return std::nullopt;
        return state_->last;
    }

    std::optional<T> fresh(std::chrono::milliseconds limit) const { return answer(ask(), Clock::now() + limit); }

    // The answer of a read begun at `since` or later, when one is in. Never
    // asks and never waits.
    std::optional<T> answered_since(Clock::time_point since) const
    {
        std::lock_guard guard(state_->mutex);
        return answered_since_locked(since);
    }

    // The same; when none is in, makes sure a read begun from now on is on
    // its way (unless one asked at `since` or later is) and calls `woken`,
    // on the reading's thread, once the next read answers. Never waits.
    std::optional<T> answer_since(Clock::time_point since, std::function<void()> woken) const
    {
        std::lock_guard guard(state_->mutex);
        if (auto in = answered_since_locked(since))
            return in;
        // Queries are asked again at their bound anyway, so a service that
        // never answers costs a bounded list, not one entry per query.
        if (state_->woken.size() >= most_woken)
            state_->woken.erase(state_->woken.begin());
        state_->woken.push_back(std::move(woken));
        if (!state_->last_asked || *state_->last_asked < since)
            ask_locked(state_->now());
        return std::nullopt;
    }

    // A read is out that began before `since` and none was asked since: the
    // service is still busy with an earlier caller's read.
    bool busy_from_before(Clock::time_point since) const
    {
        std::lock_guard guard(state_->mutex);
        return state_->reading && state_->begun_at && *state_->begun_at < since &&
               (!state_->last_asked || *state_->last_asked < since);
    }

    // A read is out: asked now, a new one would wait for it to end.
    bool reading() const
    {
        std::lock_guard guard(state_->mutex);
        return state_->reading;
    }

    // An answer read elsewhere (a pane's own worker): the newest from now.
    // When it was read is not known, so it answers no caller's query.
    void post(T answer) const
    {
        {
            std::lock_guard guard(state_->mutex);
            state_->last = std::move(answer);
            state_->last_begun_at.reset();
            state_->started = state_->now();
            ++state_->posted;
        }
    }

private:
    static constexpr std::size_t most_woken = 32;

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
        // By the clock: when a read was last asked for, when the read out
        // began, and when the read whose answer is `last` began.
        std::optional<Clock::time_point> last_asked;
        std::optional<Clock::time_point> begun_at;
        std::optional<Clock::time_point> last_begun_at;
        // Called once the next read answers.
        std::vector<std::function<void()>> woken;
    };

    std::optional<T> answered_since_locked(Clock::time_point since) const
    {
        if (state_->last && state_->last_begun_at && *state_->last_begun_at >= since)
            return state_->last;
        return std::nullopt;
    }

    std::uint64_t ask_locked(Clock::time_point now) const
    {
        const std::uint64_t ticket = ++state_->asked;
        state_->started = now;
        state_->last_asked = now;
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
            const auto begun_at = state->now();
            state->begun = ticket;
            state->begun_at = begun_at;
            guard.unlock();
            T answer = state->read();
            guard.lock();
            // An answer posted while this read was out is newer.
            if (state->posted == posted) {
                state->last = std::move(answer);
                state->last_begun_at = begun_at;
            }
            if (state->answered < ticket)
                state->answered = ticket;
            state->changed.notify_all();
            auto woken = std::exchange(state->woken, {});
            guard.unlock();
            for (const auto& wake : woken)
                if (wake)
                    wake();
            guard.lock();
        }
        state->reading = false;
    }

    std::shared_ptr<State> state_;
};

} // namespace settings
