/*
 * Each run is a map entry that start makes without an outcome, the closure from the worker fills
 * in, and poll hands out and erases. The store call itself never touches the map: it only produces
 * the answer that the closure carries back.
 */
#include "preference_runs.hpp"

#include "executor/operation_executor.hpp"

namespace settings {

void PreferenceRuns::start(vesk_ui::OperationHandle handle, std::function<Answer()> store,
                           std::function<void(const Answer&)> answered)
{
    // Entered before the post, so the closure finds its entry. An entry already held under this
    // handle is left as it is.
    runs_.emplace(handle, std::nullopt);
    worker_.post([handle, store = std::move(store),
                  answered = std::move(answered)]() -> panes::ServiceWorker<PreferenceRuns&>::Finish {
        Answer answer = store();
        return [handle, answer = std::move(answer), answered](PreferenceRuns& runs) {
            if (answered)
                answered(answer);
            auto run = runs.runs_.find(handle);
            if (run == runs.runs_.end())
                return;
            // Like every device-local change that ends later, a refusal is
            // a failure with its sentence.
            run->second = answer ? vesk_ui::PollOutcome::completed(handle, *answer)
                                 : vesk_ui::PollOutcome::failed(
                                       handle, std::string(executor::device_local_failure_code), answer.error().text);
        };
    });
}

std::optional<vesk_ui::PollOutcome> PreferenceRuns::poll(vesk_ui::OperationHandle handle)
{
    auto run = runs_.find(handle);
    if (run == runs_.end())
        return std::nullopt;
    if (!run->second)
        return vesk_ui::PollOutcome::none();
    // Moved out first, because the erase destroys the entry; polling the same handle again gives
    // nullopt.
    vesk_ui::PollOutcome outcome = std::move(*run->second);
    runs_.erase(run);
    return outcome;
}

} // namespace settings
