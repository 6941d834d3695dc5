#pragma once

// One thread that makes a pane's service calls in the order they were asked
// for, so a service that is slow or stuck never holds the window. A job runs
// on the worker and answers what to do with its result; that part runs on
// the interface thread when the pane next synchronises (`finish`). The
// worker is left behind when the pane goes while a call is still out: the
// call ends at its own time-out and its result is dropped.
//
// The first synchronisation after a post waits for the answer, at most a
// frame interval counted from the post: an answer that quick shows in the
// frame that asked, with no "Reading…" frame before it. A slower or stuck
// service costs that frame one interval once; its answer shows when it comes.
//
// A worker that writes what the person asked for (a preference) waits for
// nothing and keeps its queue when the pane goes: every change pressed is
// tried once, whether or not anyone is left to hear how it ended.
//
// A job runs as an operation asked for when it was posted (or at the moment
// the poster names): the time it waits behind the jobs before it counts
// against its calls' one time-out, so a change that waited out its time is
// never sent late.
//
// A job that answers a change as made or already in force takes the
// `JobScope` the worker hands it; no other code gets one.

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <type_traits>

#include "base/asked_at.hpp"
#include "base/error_kind.hpp"
#include "panes/shared/outcome.hpp"

namespace settings::panes {

template <typename... Args>
class ServiceWorker : JobRunner {
public:
    // Runs on the interface thread, with what the pane hands to `finish`.
    using Finish = std::function<void(Args...)>;
    // Runs on the worker.
    using Job = std::function<Finish(const JobScope&)>;
    // The longest a synchronisation waits for the answer to a fresh post: a
    // frame interval.
    static constexpr std::chrono::milliseconds frame_interval{16};

    // What becomes of the jobs not yet begun when the worker goes.
    enum class Queued : std::uint8_t { Dropped, Run };

    explicit ServiceWorker(std::chrono::milliseconds answer_wait = frame_interval, Queued queued = Queued::Dropped)
        : state_(std::make_shared<State>()), answer_wait_(answer_wait)
    {
        state_->run_queued = queued == Queued::Run;
    }
    ServiceWorker(const ServiceWorker&) = delete;
    ServiceWorker& operator=(const ServiceWorker&) = delete;

    ~ServiceWorker()
    {
        {
            std::lock_guard guard(state_->mutex);
            state_->closed = true;
            if (!state_->run_queued)
                state_->jobs.clear();
        }
        state_->changed.notify_all();
    }

    // Called after every finished job, to bring the interface thread round.
    void set_wake(std::function<void()> wake)
    {
        std::lock_guard guard(state_->mutex);
        state_->wake = std::move(wake);
    }

    // `asked`: when the operation was asked for, when that was before the
    // post (a change read against the machine first); now by default.
    // The job may take the worker's `JobScope` or nothing.
    template <typename Posted>
    void post(Posted posted, std::optional<vesk::AskedClock::time_point> asked = std::nullopt)
    {
        Job job;
        if constexpr (std::is_invocable_v<Posted&, const JobScope&>)
            job = std::move(posted);
        else
            job = [posted = std::move(posted)](const JobScope&) mutable -> Finish { return posted(); };
        bool start = false;
        {
            std::lock_guard guard(state_->mutex);
            state_->jobs.push_back({std::move(job), asked.value_or(vesk::AskedClock::now())});
            ++state_->outstanding;
            if (!state_->answer_due)
                state_->answer_due = std::chrono::steady_clock::now() + answer_wait_;
            start = !state_->running;
            state_->running = true;
        }
        state_->changed.notify_all();
        if (start)
            launch();
    }

    // Runs what the finished jobs left, in order; answers whether any ran.
    bool finish(Args... args)
    {
        std::deque<Finish> ready;
        {
            std::unique_lock guard(state_->mutex);
            if (state_->answer_due) {
                const auto due = *state_->answer_due;
                state_->answer_due.reset();
                state_->changed.wait_until(guard, due, [&] { return state_->jobs.empty() && !state_->in_job; });
            }
            ready.swap(state_->finished);
            state_->outstanding -= static_cast<int>(ready.size());
        }
        for (auto& step : ready)
            if (step)
                step(args...);
        return !ready.empty();
    }

    // Jobs posted and not yet finished on the interface thread.
    bool busy() const
    {
        std::lock_guard guard(state_->mutex);
        return state_->outstanding > 0;
    }

    // For tests: waits up to `limit` until every posted job has run on the
    // worker; answers whether they have.
    bool wait_idle(std::chrono::milliseconds limit) const
    {
        std::unique_lock guard(state_->mutex);
        return state_->changed.wait_for(guard, limit,
                                        [&] { return state_->jobs.empty() && !state_->in_job; });
    }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        struct Posted {
            Job job;
            vesk::AskedClock::time_point asked;
        };
        std::deque<Posted> jobs;
        std::deque<Finish> finished;
        std::function<void()> wake;
        // Until when the next `finish` waits for the jobs posted since the
        // last one.
        std::optional<std::chrono::steady_clock::time_point> answer_due;
        int outstanding = 0;
        bool running = false;
        bool in_job = false;
        bool closed = false;
        // Jobs queued when the worker goes still run; their answers are
        // dropped.
        bool run_queued = false;
    };

    void launch()
    {
        try {
            std::thread([state = state_] { serve(*state); }).detach();
        } catch (const std::system_error&) {
            // No thread: the jobs run here, so their results still arrive.
            serve(*state_);
        }
    }

    // Serves jobs until none is left; the thread ends then and the next post
    // starts another, so an idle pane holds no thread.
    static void serve(State& state)
    {
        std::unique_lock guard(state.mutex);
        while ((!state.closed || state.run_queued) && !state.jobs.empty()) {
            auto posted = std::move(state.jobs.front());
            state.jobs.pop_front();
            state.in_job = true;
            guard.unlock();
            Finish step;
            {
                vesk::AskedAt asked(posted.asked);
                step = posted.job(issue_scope());
            }
            guard.lock();
            state.in_job = false;
            if (state.closed) {
                if (state.run_queued)
                    continue;
                break;
            }
            state.finished.push_back(std::move(step));
            auto wake = state.wake;
            state.changed.notify_all();
            guard.unlock();
            if (wake)
                wake();
            guard.lock();
        }
        state.running = false;
        state.changed.notify_all();
    }

    std::shared_ptr<State> state_;
    std::chrono::milliseconds answer_wait_;
};

// Whether a call's result says its service (or the message bus) did not
// answer in time: the operation's deadline has passed then.
template <typename Result>
bool ran_out_of_time(const Result& result)
{
    if constexpr (requires { result.error().kind; })
        return !result.has_value() && (result.error().kind == vesk::ErrorKind::TimedOut ||
                                       result.error().kind == vesk::ErrorKind::BusDown);
    else
        return false;
}

// Makes `call` with `source` on `worker`, then reads the state again with
// `read`. On the interface thread `take` gets that state first and `done`
// the call's result after it, so what `done` shows and reports is what the
// service holds after the call. `take` and `done` receive what the pane
// hands to `finish`, then the state or the result; a `done` that says a
// success takes the job's scope before them.
template <typename Source, typename Call, typename Read, typename Take, typename Done, typename... Args>
void request_then_read(ServiceWorker<Args...>& worker, Source source, Call call, Read read, Take take, Done done,
                       std::optional<vesk::AskedClock::time_point> asked = std::nullopt)
{
    worker.post([source = std::move(source), call = std::move(call), read = std::move(read), take = std::move(take),
                 done = std::move(done)](const JobScope& scope) mutable -> typename ServiceWorker<Args...>::Finish {
        auto result = call(source);
        // The reading after the call is an operation of its own, asked now;
        // after a call whose service did not answer in time it stays the
        // press's, whose time is up: it says at once that the service does
        // not answer, and the press's failure shows at its one deadline.
        auto state = [&] {
            if (ran_out_of_time(result))
                return read(source);
            vesk::AskedAt now(vesk::AskedClock::now());
            return read(source);
        }();
        // The step runs once: the state read is handed over, not copied.
        return [scope, result = std::move(result), state = std::move(state), take = std::move(take),
                done = std::move(done)](Args... args) mutable {
            take(args..., std::move(state));
            if constexpr (std::is_invocable_v<Done&, const JobScope&, Args..., decltype(result)&>)
                done(scope, args..., result);
            else
                done(args..., result);
        };
    }, asked);
}

// For tests: waits up to `limit` in all until each worker has run every job
// posted to it; answers whether they have.
template <typename... Workers>
bool wait_all_idle(std::chrono::milliseconds limit, const Workers&... workers)
{
    const auto until = std::chrono::steady_clock::now() + limit;
    const auto left = [&] {
        return std::max(std::chrono::milliseconds(0), std::chrono::duration_cast<std::chrono::milliseconds>(
                                                          until - std::chrono::steady_clock::now()));
    };
    return (workers.wait_idle(left()) && ...);
}

// `call` with `source` on the model's worker, then reads the snapshot again
// (`Model::read_snapshot`); on the interface thread the model takes it
// (`take_snapshot(form, snapshot)`) before `done` gets the call's result.
// The worker only hands the model back in the step that runs on the
// interface thread, which the model itself runs. A model that uses it
// befriends `SnapshotRequest`.
struct SnapshotRequest {
    template <typename Model, typename Source, typename Call, typename Done, typename Form, typename... Rest>
    static void make(Model& model, ServiceWorker<Form, Rest...>& worker, const Source& source, Call call, Done done,
                     std::optional<vesk::AskedClock::time_point> asked = std::nullopt)
    {
        request_then_read(
            worker, source, std::move(call), &Model::read_snapshot,
            [model = &model](Form form, Rest..., typename Model::Snapshot&& snapshot) {
                model->take_snapshot(form, std::move(snapshot));
            },
            std::move(done), asked);
    }
};

} // namespace settings::panes
