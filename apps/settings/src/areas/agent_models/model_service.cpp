/*
 * Carries out each model operation by running the model manager program once and judging how it
 * ended. All calls go through `run_model_manager`, which blocks its thread until the command
 * finishes, fails, passes its limit or is stopped. A snapshot is parsed from the command's
 * standard output, while the other operations look only at the exit status. No state is kept
 * between calls.
 */
#include "areas/agent_models/model_service.hpp"

#include <condition_variable>
#include <mutex>

#include "base/service_failure.hpp"
#include "base/trimmed.hpp"
#include "widgets/sanitize_text.hpp"

namespace settings::areas::agent_models {

namespace {

// The longest pause between two looks at the command, so a finished one is noticed about 20 ms
// late at worst. A stop request cuts the pause short.
constexpr std::chrono::milliseconds watch_interval{20};

// A command that could not be run or was stopped keeps its own error. The given refusal is used
// only when the command ran and ended with a status other than zero.
vesk::Status refused_unless_zero(vesk::Result<bounded_command::Output> output, std::string refusal)
{
    if (!output)
        return std::unexpected(std::move(output.error()));
    if (output->exit_status != 0)
        return vesk::fail(std::move(refusal));
    return {};
}

} // namespace

// A non-zero exit is still a result here, and the callers decide what it means. Errors are kept
// for a command that did not start, failed while being watched, ran out of time or was stopped.
vesk::Result<bounded_command::Output> run_model_manager(const std::vector<std::string>& arguments,
                                                        std::chrono::seconds limit, std::stop_token cancel)
{
    const bounded_command::PreparedCommand command{std::string(model_manager_program), arguments};
    auto started = bounded_command::spawn_prepared(command, std::nullopt, bounded_command::default_output_cap,
                                                   std::chrono::duration_cast<std::chrono::milliseconds>(limit));
    if (!started)
        return vesk::fail("model service is unavailable: " + started.error().text);
    // The command is watched rather than waited for, so a stop request ends
    // it at once: dropping the running command ends its process group.
    std::mutex mutex;
    // The `_any` kind is needed because plain `std::condition_variable` has no wait that takes a
    // stop token. Nothing notifies it, so only the time-out or a stop ends the wait.
    std::condition_variable_any woken;
    for (;;) {
        auto answer = started->try_wait();
        if (!answer) {
            // A manager that ran past its limit is there and did not answer.
            if (answer.error().kind == vesk::ErrorKind::TimedOut)
                return std::unexpected(
                    vesk::unreachable_error(vesk::services::local_models, vesk::ErrorKind::TimedOut));
            return vesk::fail("the model service failed: " + answer.error().text);
        }
        // An empty answer means the command is still running. This is tested before the stop
        // request, so a result that is already there is returned even if a stop came meanwhile.
        if (answer->has_value())
            return std::move(**answer);
        std::unique_lock guard(mutex);
        // The condition is constantly false, so `wait_for` returns false after a stop just as
        // after a time-out. The separate `stop_requested` test is what tells them apart.
        if (woken.wait_for(guard, cancel, watch_interval, [] { return false; }) || cancel.stop_requested())
            return vesk::fail(std::string(stopped_text));
    }
}

vesk::Result<LocalModelSnapshot> snapshot_from_output(const bounded_command::Output& output)
{
    // On failure the command's error output becomes the message, so it is decoded leniently,
    // cleaned and cut to a limit before it is shown.
    if (output.exit_status != 0)
        return vesk::fail(vesk::trimmed(
            widgets::sanitize_text(widgets::decode_utf8_lossy(output.stderr_bytes), stderr_text_limit)));
    auto snapshot = read_local_model_snapshot(output.stdout_bytes);
    if (!snapshot)
        return vesk::fail("model service returned invalid status: " + snapshot.error().text);
    return snapshot;
}

// The verb serves both as the subcommand and in the refusal: "start" gives "model service refused
// start".
vesk::Status run_model_verb(std::string_view verb, std::string_view id, std::stop_token cancel)
{
    return refused_unless_zero(
        run_model_manager({std::string(verb), "--model", std::string(id)}, model_verb_limit, std::move(cancel)),
        "model service refused " + std::string(verb));
}

vesk::Result<LocalModelSnapshot> ModelManagerService::snapshot(std::stop_token cancel) const
{
    auto output = run_model_manager({"snapshot", "--format", "json"}, snapshot_limit, std::move(cancel));
    if (!output)
        return std::unexpected(std::move(output.error()));
    return snapshot_from_output(*output);
}

// Names the exact revision along with the model. The licence is accepted on the command line with
// each call, so any question to the user has to come before it.
vesk::Status ModelManagerService::install(const LocalModelPackage& package, std::stop_token cancel) const
{
    return refused_unless_zero(run_model_manager({"install", "--model", package.id, "--revision", package.revision,
                                                  "--accept-license"},
                                                 long_work_limit, std::move(cancel)),
                               "model service refused the installation");
}

vesk::Status ModelManagerService::start(std::string_view id, std::stop_token cancel) const
{
    return run_model_verb("start", id, std::move(cancel));
}

vesk::Status ModelManagerService::stop(std::string_view id, std::stop_token cancel) const
{
    return run_model_verb("stop", id, std::move(cancel));
}

vesk::Status ModelManagerService::remove(std::string_view id, std::stop_token cancel) const
{
    return run_model_verb("remove", id, std::move(cancel));
}

vesk::Status ModelManagerService::stage_accelerator(std::stop_token cancel) const
{
    // Runs under the same long limit as an installation, not the one for the short verbs.
    return refused_unless_zero(run_model_manager({"stage-accelerator"}, long_work_limit, std::move(cancel)),
                               "accelerator setup service refused the request");
}

// An empty stop token can never be stopped, so this blocks until the command ends, fails or
// reaches the snapshot limit.
vesk::Result<LocalModelSnapshot> load_local_model_snapshot() { return ModelManagerService().snapshot({}); }

} // namespace settings::areas::agent_models
