#pragma once

#include <chrono>
#include <functional>
#include <optional>

#include "vesk_ui/records.hpp"
#include "vesk_ui/wake.hpp"

// A caller's request for resources (a listing, a resolution, or the
// resolution that starts an action) while the tree answers it. A part of the
// tree whose answer must be true when the request arrived reads the state
// anew beside the interface thread; instead of waiting for that reading
// there, it notes here that the answer waits for it, and has the reading wake
// the loop once it is in. The host then throws the answer away and asks the
// tree again later, with the same arrival: after a wake, or at the query's
// bound, when every part answers with what it has.
namespace vesk_ui {

class ResourceQuery {
public:
    // Asked at `now`; `wake` wakes the loop that asks again.
    ResourceQuery(Clock::time_point arrived, Clock::time_point deadline, WakeHandle wake,
                  Clock::time_point now = Clock::now());

    // Arrived now and at its bound already: answered with what there is.
    static ResourceQuery at_once();

    Clock::time_point arrived() const { return arrived_; }
    Clock::time_point deadline() const { return deadline_; }
    // This try is the last: every part answers with what it has.
    bool at_bound() const { return at_bound_; }

    // What a reading calls once it has answered.
    std::function<void()> waker() const;

    // A part of the answer waits for a reading that is not in yet.
    void await_reading() { awaited_ = true; }
    // The answer of this try is to be thrown away and the query asked again.
    bool waits() const { return awaited_ && !at_bound_; }
    // Answered at its bound without a reading it waited for.
    bool cut_short() const { return awaited_ && at_bound_; }

    // The query the tree answers on this thread now; none outside one.
    static ResourceQuery* current();

    // Makes `query` the current one while it lives.
    class Scope {
    public:
        explicit Scope(ResourceQuery& query);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        ResourceQuery* outer_;
    };

private:
    explicit ResourceQuery(Clock::time_point now);

    Clock::time_point arrived_;
    Clock::time_point deadline_;
    std::optional<WakeHandle> wake_;
    bool at_bound_ = false;
    bool awaited_ = false;
};

// Asks `answer` under queries that arrived now, until one is answered
// without waiting or the bound passed; runs `between` after each try that
// waits, then sleeps until `wake` is woken or the bound passes. It blocks:
// for callers off the loop that must have the answer (tests, the harness),
// never for the loop itself.
template <typename Answer>
auto answer_when_read(const WakeHandle& wake, Clock::duration bound, Answer&& answer,
                      const std::function<void()>& between = {})
{
    const auto arrived = Clock::now();
    const auto deadline = arrived + bound;
    for (;;) {
        const auto seen = wake.wake_count();
        ResourceQuery query(arrived, deadline, wake);
        auto answered = answer(query);
        if (!query.waits())
            return answered;
        if (between)
            between();
        wake.wait(seen, deadline);
    }
}

} // namespace vesk_ui
