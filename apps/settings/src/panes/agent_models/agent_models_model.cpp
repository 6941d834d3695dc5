/*
 * Runs the Agent Models page's state: it turns commands and button flags into background calls and
 * their answers into a status line, reported outcomes and rebuild flags. Snapshot reads, manager
 * requests and provider saves each have one call slot, so the three kinds can overlap but two of a
 * kind cannot. Calls do their work on copies, and sync alone takes their answers, before it looks
 * at new input. The press method sends a single button through the same handlers as sync and puts
 * the result into a sentence.
 */
#include "panes/agent_models/agent_models_model.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "actions/operation_encoding.hpp"
#include "agent/provider_config.hpp"
#include "base/overloaded.hpp"
#include "panes/agent_models/provider_keys.hpp"
#include "panes/shared/form_fields.hpp"
#include "panes/shared/job_answer.hpp"

namespace settings::panes::agent_models {

using areas::agent_models::AcceleratorSetupState;
using areas::agent_models::InstalledLocalModel;
using areas::agent_models::LocalModelPhase;
using areas::agent_models::SharedModelService;
using areas::agent_models::SnapshotBoard;
using areas::agent_models::accelerator_active;
using areas::agent_models::accelerator_in_progress;
using areas::agent_models::is_in_progress;
using areas::agent_models::is_ready;
using areas::agent_models::is_running;

namespace {

using Op = actions::AgentModelOperation;

using vesk::Overloaded;

constexpr std::string_view busy =
    "The local model manager is still answering another request. Wait for it to finish, then try again.";
constexpr std::string_view provider_busy =
    "A provider change is still being saved. Wait for it to finish, then try again.";

std::string no_model(std::string_view id)
{
    return fmt::format("No local model with the id {} is on this device.", id);
}

// For example, accepted("Start") gives "Start request accepted by the local model manager." It
// speaks of the request only, since the manager may still be working when it is shown.
std::string accepted(std::string_view name) { return std::string(name) + " request accepted by the local model manager."; }

} // namespace

AgentModelsModel::AgentModelsModel(SharedModelService service, std::shared_ptr<SnapshotBoard> board)
    : service_(std::move(service)), board_(std::move(board)),
      provider_reading_(&provider_files, [](const auto&) { return read_providers(); }, ProviderReading{})
{
    // The wake is set before the first get, which starts the reading, so that its end can wake the
    // page. The callback holds a copy of wake_ and not this, so it reaches no member of the model
    // from another thread.
    provider_reading_.set_wake([slot = wake_] { slot->wake(); });
    (void)provider_reading_.get();
    start_snapshot_read();
}

std::optional<ProviderReading> AgentModelsModel::provider_reading() const
{
    // Until a first reading is in, get gives the empty ProviderReading from the constructor.
    // Returning nothing instead lets the caller tell "not read yet" from "no providers".
    auto reading = provider_reading_.get();
    if (!provider_reading_.loaded())
        return std::nullopt;
    return reading;
}

// Keeps at most one snapshot read under way. The answer is picked up by receive_snapshot; if no
// thread starts, the service counts as unavailable at once, because no answer would ever come to
// say so.
void AgentModelsModel::start_snapshot_read()
{
    // A read already under way may have started before the change that asks
    // for this one: read again once it is in.
    if (snapshot_call_) {
        reread_ = true;
        return;
    }
    // This device's provider follows the snapshot from the same worker: it
    // may write the provider file.
    snapshot_call_ = SnapshotCall::start(
        [service = service_](std::stop_token stop) {
            // A failed snapshot skips the registration and is returned as it is, so
            // receive_snapshot can show its error.
            auto snapshot = service->snapshot(stop);
            if (snapshot)
                register_local_provider(snapshot->models);
            return snapshot;
        },
        [slot = wake_] { slot->wake(); });
    if (!snapshot_call_) {
        service_state_ = ServiceState::Unavailable;
        service_error_ = "no thread could be started to ask it";
        rebuild_ = true;
    }
}

// The order matters. Answers come first, so a request that has just ended frees its slot for a
// command or press in the same pass. Seeding comes before any flag is taken, and the command
// before the buttons, so the command gets the slot if both arrive together.
void AgentModelsModel::sync(collab_doc::Document& form, const FrameCells& cells, vesk_ui::Clock::time_point now)
{
    receive_snapshot(cells, now);
    receive_request(cells);
    receive_provider_step();
    if (seed_pending_) {
        seed(form);
        seed_pending_ = false;
    }
    if (auto command = cells.take_command(tag))
        if (const auto* operation = command->get_if<Op>())
            take_command(cells, *operation);

    // The flag is taken first, so a cancel pressed with no request under way is used up and cannot
    // stop a later one. A stop is only asked for: the slot stays occupied until the job answers
    // and receive_request clears it.
    if (fields::take_flag(form, keys::request_cancel) && request_call_ && !request_call_->stop_requested()) {
        request_call_->request_stop();
        rebuild_ = true;
    }
    apply_accelerator(form, cells);
    apply_install_flags(form, cells);
    apply_model_flags(form, cells);
    apply_provider_flags(form);
    watch_provider_files();

    // Polling goes on only while the last snapshot shows something in progress; otherwise a new
    // read needs a request or a reread to start it.
    if (has_pending_work() && !snapshot_call_ && now - last_poll_ >= poll_interval)
        start_snapshot_read();
}

// Gives no deadline while a read is under way, because the end of that read wakes the page by
// itself. The conditions mirror the poll at the end of sync and must change together with it, or
// the page would wake without polling or miss a poll.
vesk_ui::Deadline AgentModelsModel::next_poll() const
{
    if (!has_pending_work() || snapshot_call_)
        return std::nullopt;
    return last_poll_ + poll_interval;
}

// Judged on the last good snapshot. A failed read leaves that snapshot in place, so work it showed
// as in progress keeps the polling going and the page can recover by itself.
bool AgentModelsModel::has_pending_work() const
{
    if (std::ranges::any_of(snapshot_.models, [](const auto& m) { return is_in_progress(m.phase); }))
        return true;
    return snapshot_.accelerator_setup && accelerator_in_progress(snapshot_.accelerator_setup->status);
}

void AgentModelsModel::receive_snapshot(const FrameCells& cells, vesk_ui::Clock::time_point now)
{
    if (!snapshot_call_)
        return;
    auto result = snapshot_call_->try_receive();
    if (!result)
        return;
    snapshot_call_.reset();
    // The interval counts from the arrival of an answer and not from the start of the read, so a
    // slow manager still gets the full pause between reads.
    last_poll_ = now;
    // Posted before the snapshot is moved out of the result below. Failures are posted as well.
    if (board_)
        board_->post(*result);
    if (*result) {
        // Three cases: a first or recovered snapshot, or one that differs in more than progress,
        // rebuilds the page; one that differs in progress alone sets progress_ and leaves the view
        // standing; an equal one sets neither.
        if (service_state_ != ServiceState::Available || !differs_only_in_progress(snapshot_, **result))
            rebuild_ = true;
        else if (**result != snapshot_)
            progress_ = true;
        // The line said the service could not be read; it can now.
        if (service_state_ == ServiceState::Unavailable && status_is_error())
            status_line_.reset();
        snapshot_ = std::move(**result);
        service_state_ = ServiceState::Available;
        service_error_.clear();
    } else {
        // The earlier snapshot_ is kept; only the state and the error text tell that it is no
        // longer current.
        service_state_ = ServiceState::Unavailable;
        service_error_ = result->error().text;
        rebuild_ = true;
    }
    // By now the state is Available or Unavailable, so take_command carries the command out or
    // refuses it and does not put it off again. The exchange empties deferred_ first, so it runs
    // once.
    if (auto deferred = std::exchange(deferred_, std::nullopt))
        take_command(cells, *deferred);
    if (std::exchange(reread_, false))
        start_snapshot_read();
}

// An answer has three forms: a sentence when the job found nothing to do, an empty value when the
// manager took the request, or an error. The first two start a new snapshot read; an error changes
// nothing at the manager that the page would have to show, so it only speaks.
void AgentModelsModel::receive_request(const FrameCells& cells)
{
    if (!request_call_)
        return;
    auto answer = JobAnswers::try_receive(*request_call_);
    if (!answer)
        return;
    // The call and running_ are cleared as a pair before anything is reported. begin_judged tests
    // request_call_, while press and abandon test running_, so one left behind would block new
    // requests or report an old one again.
    request_call_.reset();
    auto request = std::move(*running_);
    running_.reset();
    const auto& result = answer->value;
    if (result && result->has_value()) {
        // The job found it already so.
        say(**result, false);
        finish(cells, request.operation, answer->scope.already(**result));
        start_snapshot_read();
    } else if (result) {
        say(request.success, false);
        finish(cells, request.operation, answer->scope.done(request.success));
        // The manager goes on with the work; the next snapshots show it.
        start_snapshot_read();
    } else {
        std::string message = request.failure_prefix + result.error().text;
        say(message, true);
        finish(cells, request.operation, Outcome::failure(std::move(message)));
    }
}

// Sets the page-wide button flags to false before they are first read, so a value left in the form
// does not act as a press. The flags of single models and providers are not among them.
void AgentModelsModel::seed(collab_doc::Document& form)
{
    for (auto key : {keys::local_setup, keys::local_confirm, keys::local_cancel, keys::accelerator_setup,
                     keys::request_cancel})
        fields::put_bool(form, key, false);
}

// The pointer leads into snapshot_.models and holds only until the next snapshot replaces that
// list. Use it within the same pass and copy what a job needs. Null means that the last snapshot
// does not list the id.
const InstalledLocalModel* AgentModelsModel::installed(std::string_view id) const
{
    for (const auto& model : snapshot_.models)
        if (model.package.id == id)
            return &model;
    return nullptr;
}

// said_ counts every sentence. press compares the count and not the text, so a refusal that
// repeats the sentence already shown is still noticed.
void AgentModelsModel::say(std::string line, bool error)
{
    ++said_;
    status_line_ = widgets::Message::outcome(!error, std::move(line));
    rebuild_ = true;
}

// Shows its line as progress and not as an outcome, for questions and for work that has just
// begun. It counts in said_ too, so press answers with it.
void AgentModelsModel::ask(std::string question)
{
    ++said_;
    status_line_ = widgets::Message::progress(std::move(question));
    rebuild_ = true;
}

// The key is built from the operation itself, so a button and a command that carry the same
// operation report under the same key; abandon builds its keys in the same way.
void AgentModelsModel::finish(const FrameCells& cells, const Op& operation, const Outcome& outcome)
{
    (void)cells.report_outcome(actions::operation_key(actions::agent_model_operation_id, operation), outcome);
}

// For jobs that only succeed or fail. Success becomes an empty answer, which receive_request reads
// as "asked just now" and reports with request.success.
void AgentModelsModel::begin(const FrameCells& cells, RunningRequest request,
                             std::function<vesk::Status(std::stop_token)> work)
{
    begin_judged(cells, std::move(request), [work = std::move(work)](std::stop_token stop) -> RequestAnswer {
        VESK_TRY_VOID(work(stop));
        return std::nullopt;
    });
}

// The one way into the request slot. A request that finds the slot taken, or for which no thread
// starts, is spoken and finished here; one that starts is finished later by receive_request, or by
// abandon if the page closes first.
void AgentModelsModel::begin_judged(const FrameCells& cells, RunningRequest request,
                                    std::function<RequestAnswer(std::stop_token)> work)
{
    if (request_call_) {
        say(std::string(busy), true);
        finish(cells, request.operation, Outcome::failure(std::string(busy)));
        return;
    }
    request_call_ = RequestCall::start(std::move(work), [slot = wake_] { slot->wake(); });
    if (!request_call_) {
        std::string message = request.failure_prefix + "no thread could be started to ask the local model manager";
        say(message, true);
        finish(cells, request.operation, Outcome::failure(std::move(message)));
        return;
    }
    // Filled only once the call exists: receive_request dereferences running_ as soon as the call
    // has answered, so the two must be set and cleared together.
    running_ = std::move(request);
    rebuild_ = true;
}

// Every path ends in an outcome for the operation, either at once through fail or later through
// the job. Checks against snapshot_ come first and refuse without asking the manager; the jobs
// then read a fresh snapshot, because the page's own may be out of date.
void AgentModelsModel::take_command(const FrameCells& cells, const Op& operation)
{
    // Before the first snapshot is in, the checks below would run on an empty list and refuse a
    // model that is in fact installed. The command waits, and receive_snapshot takes it up.
    if (service_state_ == ServiceState::Reading) {
        deferred_ = operation;
        return;
    }
    // The page and the asker get the same sentence: it is copied for the status line and then
    // moved into the outcome.
    auto fail = [&](std::string message) {
        say(message, true);
        finish(cells, operation, Outcome::failure(std::move(message)));
    };
    if (service_state_ == ServiceState::Unavailable) {
        fail("Could not reach the local model service: " + service_error_);
        return;
    }
    auto service = service_;
    std::visit(
        Overloaded{
            [&](const Op::StageAccelerator&) {
                const auto& setup = snapshot_.accelerator_setup;
                if (!setup) {
                    fail("This device reports no signed accelerator stack to set up.");
                    return;
                }
                begin_judged(cells,
                             {operation, "Asking the local model manager to set up accelerator support",
                              "Accelerator setup request accepted by the local model manager.",
                              "Accelerator setup could not start: "},
                             [service](std::stop_token stop) -> RequestAnswer {
                                 // The setup as the manager holds it now
                                 // decides whether anything is asked.
                                 auto now = VESK_TRY(service->snapshot(stop));
                                 // With no setup in the fresh snapshot there is nothing to
                                 // compare, so the request goes on and the manager decides. A
                                 // status that is neither in progress, waiting for a restart nor
                                 // active also goes on to stage_accelerator.
                                 if (now.accelerator_setup) {
                                     using S = AcceleratorSetupState;
                                     const auto& status = now.accelerator_setup->status;
                                     if (accelerator_in_progress(status))
                                         return "Accelerator setup is already under way.";
                                     if (std::holds_alternative<S::RestartRequired>(status.value))
                                         return "Accelerator support is ready for the next boot.";
                                     if (accelerator_active(status))
                                         return "Accelerator support is already active.";
                                 }
                                 VESK_TRY_VOID(service->stage_accelerator(stop));
                                 return std::nullopt;
                             });
            },
            [&](const Op::Install& op) {
                const auto& package = snapshot_.recommendation;
                // Both id and revision must match, so a command made for an earlier recommendation
                // does not install a package other than the one it named.
                if (!package || package->id != op.id || package->revision != op.revision) {
                    fail(fmt::format("Could not install {}: it is not the model recommended for this device at "
                                     "revision {}.",
                                     op.id, op.revision));
                    return;
                }
                // The licence is accepted by a person in this pane, never on
                // someone's behalf: show it and say where to accept it.
                const std::string needs_license =
                    fmt::format("Installing {} needs its license, {} ({}), accepted in Settings. Review it under "
                                "Agent Models and choose Accept license & download.",
                                package->name, package->license, package->license_url);
                const auto* model = installed(op.id);
                if (model == nullptr || std::holds_alternative<LocalModelPhase::Error>(model->phase.value)) {
                    // The command fails, yet it opens the licence on the page: apply_install_flags
                    // accepts a confirmation only while pending_install_ names the recommended
                    // package. A model in the Error phase counts as not installed and takes this
                    // path too.
                    pending_install_ = package->id;
                    rebuild_ = true;
                    fail(needs_license);
                    return;
                }
                // Installed as the page last read it: whether it still is,
                // the job says from what the manager holds now.
                begin_judged(cells, {operation, "Checking " + package->name, {}, {}},
                             [service, id = package->id, name = package->name,
                              needs_license](std::stop_token stop) -> RequestAnswer {
                                 // The error is worded here and not passed on by VESK_TRY, because
                                 // this request has an empty failure prefix. Its success text is
                                 // empty as well: the job returns a sentence or an error, never an
                                 // empty answer.
                                 auto now = service->snapshot(stop);
                                 if (!now)
                                     return vesk::fail("Could not install " + name + ": " + now.error().text);
                                 for (const auto& held : now->models) {
                                     if (held.package.id != id ||
                                         std::holds_alternative<LocalModelPhase::Error>(held.phase.value))
                                         continue;
                                     return name + (is_in_progress(held.phase) ? " is already being installed."
                                                                               : " is already installed.");
                                 }
                                 return vesk::fail(needs_license);
                             });
            },
            [&](const auto& op) {
                using V = std::decay_t<decltype(op)>;
                // Handles the operations without a lambda of their own above; they all carry the
                // id of a listed model. Whatever is not Start, Stop or Retry ends in the last
                // branch and removes the model, so a new operation type needs its own case first.
                const auto* model = installed(op.id);
                if (model == nullptr) {
                    fail(no_model(op.id));
                    return;
                }
                const auto& name = model->package.name;
                if constexpr (std::is_same_v<V, Op::Start> || std::is_same_v<V, Op::Stop>) {
                    constexpr bool start = std::is_same_v<V, Op::Start>;
                    if (!is_ready(model->phase)) {
                        fail(fmt::format("Could not {} {}: it is {}.", start ? "start" : "stop", name,
                                         phase_label(model->phase)));
                        return;
                    }
                    // The id and name are captured by copy, because the references taken from
                    // snapshot_ may be gone by the time the job runs.
                    const std::string id = op.id;
                    begin_judged(
                        cells,
                        {operation, (start ? "Starting " : "Stopping ") + name, accepted(start ? "Start" : "Stop"),
                         std::string(start ? "Start" : "Stop") + " failed: "},
                        [service, id, name](std::stop_token stop) -> RequestAnswer {
                            // Whether it runs is decided on what the manager
                            // holds now, not on the page's last snapshot.
                            auto now = VESK_TRY(service->snapshot(stop));
                            for (const auto& held : now.models)
                                if (held.package.id == id && is_ready(held.phase) && is_running(held.phase) == start)
                                    return name + (start ? " is already running." : " is already stopped.");
                            VESK_TRY_VOID(start ? service->start(id, stop) : service->stop(id, stop));
                            return std::nullopt;
                        });
                } else if constexpr (std::is_same_v<V, Op::Retry>) {
                    // A retry installs the package held in the snapshot, so a command that names
                    // another revision is refused; otherwise it would install something the asker
                    // did not name.
                    if (op.revision != model->package.revision) {
                        fail(fmt::format("Could not retry {}: revision {} is not the one it is installed from.",
                                         name, op.revision));
                        return;
                    }
                    begin_judged(cells,
                                 {operation, "Installing " + name, accepted("Retry install"), "Retry install failed: "},
                                 [service, package = model->package, name](std::stop_token stop) -> RequestAnswer {
                                     // Installed or installing by now, it is
                                     // not installed again.
                                     auto now = VESK_TRY(service->snapshot(stop));
                                     // Only a ready model or one in progress ends the job here. A
                                     // model in another phase, such as Error, or one no longer
                                     // listed falls through to the install.
                                     for (const auto& held : now.models) {
                                         if (held.package.id != package.id)
                                             continue;
                                         if (is_ready(held.phase))
                                             return name + " is already installed.";
                                         if (is_in_progress(held.phase))
                                             return name + " is already being installed.";
                                     }
                                     VESK_TRY_VOID(service->install(package, stop));
                                     return std::nullopt;
                                 });
                } else {
                    // A command removes without the page's question. Clearing pending_remove_
                    // withdraws a question still open, so the next press on a Remove button asks
                    // afresh instead of counting as its confirmation.
                    pending_remove_.reset();
                    const std::string id = op.id;
                    begin(cells, {operation, "Removing " + name, accepted("Remove\u2026"), "Remove\u2026 failed: "},
                          [service, id](std::stop_token stop) { return service->remove(id, stop); });
                }
            },
        },
        operation.value);
}

// The button goes straight to stage_accelerator without the fresh snapshot that the command reads
// first, so it ends as accepted or failed and never as "already active".
void AgentModelsModel::apply_accelerator(collab_doc::Document& form, const FrameCells& cells)
{
    if (!fields::take_flag(form, keys::accelerator_setup))
        return;
    auto service = service_;
    begin(cells,
          {Op{Op::StageAccelerator{}}, "Asking the local model manager to set up accelerator support",
           "Accelerator setup request accepted by the local model manager.", "Accelerator setup could not start: "},
          [service](std::stop_token stop) { return service->stage_accelerator(stop); });
}

// All three flags are taken before any is acted on, so the early return below leaves none behind
// for a later pass. Cancel is handled before confirm: if both arrive together, pending_install_ is
// empty by then and nothing is installed.
void AgentModelsModel::apply_install_flags(collab_doc::Document& form, const FrameCells& cells)
{
    const bool setup = fields::take_flag(form, keys::local_setup);
    const bool cancel = fields::take_flag(form, keys::local_cancel);
    const bool confirm = fields::take_flag(form, keys::local_confirm);
    const auto& package = snapshot_.recommendation;
    // The page offers no setup of a model already set up; a press that
    // comes anyway opens no licence.
    if (setup && package && !areas::agent_models::is_set_up(snapshot_, package->id)) {
        pending_install_ = package->id;
        rebuild_ = true;
    }
    if (cancel) {
        pending_install_.reset();
        rebuild_ = true;
    }
    // The licence shown must be that of the package recommended now. If it was opened for A and a
    // new snapshot recommends B, pending_install_ still names A and the confirmation does nothing.
    if (!confirm || !package || pending_install_ != package->id)
        return;
    pending_install_.reset();
    auto service = service_;
    begin(cells,
          {Op{Op::Install{package->id, package->revision}}, "Requesting " + package->name,
           "Model installation request accepted by the local model manager.", "Installation could not start: "},
          [service, package = *package](std::stop_token stop) { return service->install(package, stop); });
}

void AgentModelsModel::apply_model_flags(collab_doc::Document& form, const FrameCells& cells)
{
    using A = LocalModelAction;
    auto service = service_;
    // Copies: a request may not change the list, but the names outlive it.
    const auto models = snapshot_.models;
    for (const auto& model : models) {
        // Keep is handled before Remove. If both are pressed in one pass, the open question is
        // withdrawn first, and Remove then asks again instead of deleting.
        if (fields::take_flag(form, local_keep_key(model.package.id)) && pending_remove_ == model.package.id) {
            pending_remove_.reset();
            status_line_.reset();
            rebuild_ = true;
        }
        const auto offered = model_actions(model.phase);
        // Start, Stop and Retry are the catalogue's actions (their buttons
        // are bound to them): they come as commands.
        for (A action : {A::Remove, A::CancelDownload}) {
            // Every flag is taken, so a press on a button whose action the
            // model no longer offers does not fire later.
            if (!fields::take_flag(form, local_action_key(model.package.id, action)))
                continue;
            // Checked against the phase in the current snapshot. A cancel pressed just as the
            // download ended is dropped here if the new phase no longer offers it, and does not
            // remove the finished model.
            if (std::ranges::find(offered, action) == offered.end())
                continue;
            const std::string id = model.package.id;
            const std::string& name = model.package.name;
            switch (action) {
            case A::Start:
            case A::Stop:
            case A::Retry:
                break;
            case A::Remove:
                // Removal takes two presses on the same model, and pending_remove_ holds a single
                // id. Remove on A asks about A; Remove on B then replaces the question; another
                // press on A asks again, and only a second one in a row deletes.
                if (pending_remove_ != id) {
                    pending_remove_ = id;
                    ask("Remove " + name + "? This deletes its " + format_gib(model.package.installed_bytes) +
                        " local snapshot. Tasks and workspace data are unchanged.");
                    break;
                }
                // Cleared before the request begins, so if the slot is busy and the request is
                // refused, the next press asks the question again.
                pending_remove_.reset();
                begin(cells, {Op{Op::Remove{id}}, "Removing " + name, accepted("Remove\u2026"), "Remove\u2026 failed: "},
                      [service, id](std::stop_token stop) { return service->remove(id, stop); });
                break;
            case A::CancelDownload:
                // Removing a model the manager is still fetching stops the
                // download and clears what it has fetched so far.
                begin(cells,
                      {Op{Op::Remove{id}}, "Cancelling the download of " + name, "Download of " + name + " cancelled",
                       "Could not cancel the download: "},
                      [service, id](std::stop_token stop) { return service->remove(id, stop); });
                break;
            }
        }
    }
}

// The jobs get copies of the typed details and key, so later typing does not change what is being
// saved. If several buttons are pressed in one pass, the first takes the slot and the others get
// the busy sentence.
void AgentModelsModel::apply_provider_flags(collab_doc::Document& form)
{
    for (const auto& id : providers_.ids()) {
        auto* buffers = providers_.find(id);
        if (fields::take_flag(form, provider_key(id, ProviderButton::SaveDetails)))
            begin_provider_step({id, provider_details_saved, std::nullopt}, "Saving the provider details\u2026",
                                [id, details = details_of(*buffers)] { return save_provider_details(id, details); });
        // The key goes along twice: the job saves one copy, and the step keeps the other so that
        // receive_provider_step can tell whether the field still holds what was saved.
        if (fields::take_flag(form, provider_key(id, ProviderButton::SaveKey)))
            begin_provider_step({id, api_key_saved, *buffers->api_key}, "Saving the API key\u2026",
                                [id, key = *buffers->api_key] { return save_api_key(id, key); });
        if (fields::take_flag(form, provider_key(id, ProviderButton::RemoveKey)))
            begin_provider_step({id, api_key_removed, std::nullopt}, "Removing the API key\u2026",
                                [id] { return remove_api_key(id); });
    }
}

// Uses its own slot, so a provider can be saved while the manager works on a request. The job
// ignores its stop token: once begun, a save runs to its end.
void AgentModelsModel::begin_provider_step(ProviderStep step, std::string progress, std::function<std::string()> work)
{
    if (provider_call_) {
        say(std::string(provider_busy), true);
        return;
    }
    provider_call_ = ProviderCall::start([work = std::move(work)](std::stop_token) { return work(); },
                                         [slot = wake_] { slot->wake(); });
    if (!provider_call_) {
        say("The provider change could not start: no thread could be started to save it.", true);
        return;
    }
    // Set only after the call has started, because receive_provider_step dereferences it when the
    // answer comes. A refused step must not overwrite the one still running.
    provider_step_ = std::move(step);
    ask(std::move(progress));
}

// The job answers with text alone, so success is known by comparing it with step.done. The
// sentence that save_provider_details, save_api_key or remove_api_key returns on success must stay
// identical to the constant given with the step, or a done step would be shown as an error.
void AgentModelsModel::receive_provider_step()
{
    if (!provider_call_)
        return;
    auto answer = provider_call_->try_receive();
    if (!answer)
        return;
    provider_call_.reset();
    auto step = std::move(*provider_step_);
    provider_step_.reset();
    // Each step answers one sentence; only its own says it was done. A
    // refused step leaves every field as it was typed.
    const bool done = *answer == step.done;
    // A save within the same stamp of the file is read all the same.
    provider_reading_.refresh();
    // The typed key is cleared only if the field still equals the key that was saved. If the user
    // typed more characters while the save ran, the two differ and the new text stays.
    if (done && step.key)
        if (auto* buffers = providers_.find(step.provider_id); buffers && *buffers->api_key == *step.key)
            buffers->api_key->clear();
    say(std::move(*answer), !done);
}

// Works on a form of its own that holds just this key, so other buttons pressed on the page are
// left for sync. A request begun here stays in running_, and a later sync receives its answer with
// the page's cells.
vesk_ui::InvokeOutcome AgentModelsModel::press(std::string_view key)
{
    collab_doc::Document pressed;
    fields::put_bool(pressed, key, true);
    const FrameCells own;
    // The state from before the handlers run; the answer is worked out from what they changed. For
    // instance, a first Remove raises said_ and answers with the question, while the second sets
    // running_ and answers "Removing" with the model's name.
    const std::uint64_t said = said_;
    const bool was_running = running_.has_value();
    const auto install_before = pending_install_;
    if (fields::take_flag(pressed, keys::request_cancel)) {
        if (!request_call_)
            return vesk_ui::InvokeOutcome::failed("No request to the local model manager is under way.");
        if (!request_call_->stop_requested()) {
            request_call_->request_stop();
            rebuild_ = true;
        }
        return vesk_ui::InvokeOutcome::completed(
            vesk_ui::OperationResult{{}, "Cancelling: " + running_->progress_label + "."});
    }
    apply_accelerator(pressed, own);
    apply_install_flags(pressed, own);
    apply_model_flags(pressed, own);
    apply_provider_flags(pressed);
    const auto done = [](std::string sentence) {
        return vesk_ui::InvokeOutcome::completed(vesk_ui::OperationResult{{}, std::move(sentence)});
    };
    // Spoken sentences come first because a refusal leaves the other state as it was. Pressing
    // Start-up buttons while a request runs, for example, only raises said_, and the busy sentence
    // is returned as a failure.
    if (said_ != said && status_line_)
        return status_line_->is_error() ? vesk_ui::InvokeOutcome::failed(status_line_->text())
                                        : done(status_line_->text());
    // A request that went to the manager ends later; the press answers that
    // it began, in the words of the page's progress line.
    if (!was_running && running_)
        return done(running_->progress_label + "…");
    const auto& package = snapshot_.recommendation;
    // Only a newly opened licence counts. Pressing setup again while the same licence is open
    // leaves pending_install_ equal to install_before and ends in the last line.
    if (pending_install_ && pending_install_ != install_before && package)
        return done("The license of " + package->name + " is shown; accept it to download the model.");
    // Accepting the licence clears pending_install_ too, but then a request has begun or a refusal
    // was spoken, and one of the returns above has answered. Only a cancel gets this far.
    if (install_before && !pending_install_ && package)
        return done("Setting up " + package->name + " was cancelled; nothing was downloaded.");
    return vesk_ui::InvokeOutcome::failed("That button has nothing to do now.");
}

void AgentModelsModel::watch_provider_files()
{
    // A file changed since the last reading starts the next one; the page
    // is built again once it is in.
    (void)provider_reading_.get();
    // Compares the count of readings and not their content, so a finished reading rebuilds the
    // page once, even if it found the same providers.
    if (const auto readings = provider_reading_.readings(); readings != provider_readings_shown_) {
        provider_readings_shown_ = readings;
        rebuild_ = true;
    }
}

// Gives the running and the deferred operation an outcome, since no later sync will. It stops
// nothing, hence the wording that a running request may still go ahead; a deferred one was never
// sent. Provider steps carry no operation and are not reported.
void AgentModelsModel::abandon(const FrameCells& cells) const
{
    if (running_)
        (void)cells.report_outcome(
            actions::operation_key(actions::agent_model_operation_id, running_->operation),
            Outcome::failure("The Agent Models page was closed before the local model manager answered; the request "
                             "may still go ahead."));
    if (deferred_)
        (void)cells.report_outcome(actions::operation_key(actions::agent_model_operation_id, *deferred_),
                                   Outcome::failure("The Agent Models page was closed before the request was carried "
                                                    "out."));
}

// Waits without taking any answer; sync still has to receive them. All calls share one deadline:
// with a limit of 500 ms and a snapshot that takes 300, the request has about 200 left. Past the
// deadline the remainder is negative, so it is raised to 0 before each wait. False means that some
// call had not ended in time.
bool AgentModelsModel::wait_for_calls(std::chrono::milliseconds limit) const
{
    const auto until = std::chrono::steady_clock::now() + limit;
    auto left = [&] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    };
    if (snapshot_call_ && !snapshot_call_->wait(std::max(left(), std::chrono::milliseconds(0))))
        return false;
    if (request_call_ && !request_call_->wait(std::max(left(), std::chrono::milliseconds(0))))
        return false;
    if (provider_call_ && !provider_call_->wait(std::max(left(), std::chrono::milliseconds(0))))
        return false;
    return provider_reading_.wait(std::max(left(), std::chrono::milliseconds(0)));
}

} // namespace settings::panes::agent_models
