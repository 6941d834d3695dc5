#pragma once

// Taking the answer of a job that runs beside the interface thread and is
// polled from it (a program the page started, a job of a platform module):
// the answer comes with the scope the success it says is built from.

#include <optional>
#include <utility>

#include "panes/shared/outcome.hpp"

namespace settings::panes {

template <typename Value>
struct JobAnswer {
    Value value;
    JobScope scope;
};

class JobAnswers : JobRunner {
public:
    // The job's answer once it has one; never blocks.
    template <typename Job>
    static auto try_take(Job& job) -> std::optional<JobAnswer<typename decltype(job.try_take())::value_type>>
    {
        auto taken = job.try_take();
        if (!taken)
            return std::nullopt;
        return JobAnswer<typename decltype(job.try_take())::value_type>{std::move(*taken), issue_scope()};
    }
    // The same for a channel read with `try_recv`.
    template <typename Job>
    static auto try_recv(Job& job) -> std::optional<JobAnswer<typename decltype(job.try_recv())::value_type>>
    {
        auto received = job.try_recv();
        if (!received)
            return std::nullopt;
        return JobAnswer<typename decltype(job.try_recv())::value_type>{std::move(*received), issue_scope()};
    }
    // The same for a job that answers in a stream of messages.
    template <typename Job>
    static auto try_receive(Job& job) -> std::optional<JobAnswer<typename decltype(job.try_receive())::value_type>>
    {
        auto received = job.try_receive();
        if (!received)
            return std::nullopt;
        return JobAnswer<typename decltype(job.try_receive())::value_type>{std::move(*received), issue_scope()};
    }
};

} // namespace settings::panes
