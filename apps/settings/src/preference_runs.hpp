#pragma once

// Preference changes started through the action host ("settings.action"
// from another desktop component, the socket or a bound control), stored
// off the interface thread one after another in the order they came: the
// document's lock may be held by another program and the file may be
// large, and neither the window nor another caller waits for either. A
// start answers at once that the change runs; its caller polls it to the
// outcome the store gave (completed, or failed in words). Each change is
// tried once.

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "base/result.hpp"
#include "panes/shared/service_worker.hpp"
#include "vesk_ui/resource_operation.hpp"

namespace settings {

class PreferenceRuns {
public:
    // The store's answer: the sentence of what was done, or why nothing was.
    using Answer = vesk::Result<std::string>;

    void set_wake(std::function<void()> wake) { worker_.set_wake(std::move(wake)); }

    // `store` runs on the worker; `answered` runs on the interface thread
    // with its answer before the outcome is given to the caller.
    void start(vesk_ui::OperationHandle handle, std::function<Answer()> store,
               std::function<void(const Answer&)> answered);

    // Takes the answers that came in; answers whether any did.
    bool collect() { return worker_.finish(*this); }

    // The outcome of `handle` once it has one (the handle is then
    // forgotten); none while it runs. Not one of these: nothing.
    std::optional<vesk_ui::PollOutcome> poll(vesk_ui::OperationHandle handle);

    bool running(vesk_ui::OperationHandle handle) const { return runs_.contains(handle); }
    // A change has not been answered yet.
    bool storing() const
    {
        for (const auto& [handle, outcome] : runs_)
            if (!outcome)
                return true;
        return false;
    }
    // For tests and benchmarks: waits up to `limit` until every change was
    // stored; the answers are taken at the next synchronisation.
    bool wait_idle(std::chrono::milliseconds limit) const { return worker_.wait_idle(limit); }

private:
    std::map<vesk_ui::OperationHandle, std::optional<vesk_ui::PollOutcome>> runs_;
    // Declared last: gone before the runs its answers would reach.
    panes::ServiceWorker<PreferenceRuns&> worker_{std::chrono::milliseconds(0),
                                                  panes::ServiceWorker<PreferenceRuns&>::Queued::Run};
};

} // namespace settings
