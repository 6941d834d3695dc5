#include "panes/printers/printers_model.hpp"

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <variant>

#include <fmt/format.h>

#include "actions/operation_encoding.hpp"
#include "base/service_failure.hpp"
#include "panes/shared/form_fields.hpp"
#include "panes/shared/job_answer.hpp"
#include "panes/printers/printer_keys.hpp"
#include "section_actions/personal/system_actions.hpp"

namespace settings::panes {

namespace {

const std::string& queue_key(const os_actions::printing::PrintQueue& queue) { return queue.name; }
const std::string& driverless_key(const os_actions::printing::DriverlessPrinter& printer) { return printer.key; }

using Op = PrintersModel::Op;
using os_actions::printing::QueueState;

const PrintQueue* find_queue(const std::vector<PrintQueue>& queues, std::string_view name)
{
    auto found = std::ranges::find(queues, name, &PrintQueue::name);
    return found == queues.end() ? nullptr : &*found;
}

bool job_listed(const std::vector<PrintJob>& jobs, std::string_view id)
{
    return std::ranges::find(jobs, id, &PrintJob::id) != jobs.end();
}

std::string join_problems(const std::vector<std::string>& problems)
{
    std::string line;
    for (const auto& problem : problems) {
        if (!line.empty())
            line += " \u00b7 ";
        line += problem;
    }
    return line;
}

// What an action that went through did, in a sentence; a queue is called
// `shown`, the name its row shows.
std::string done_text(const Op& operation, std::string_view shown)
{
    return std::visit(
        [shown](const auto& variant) -> std::string {
            using V = std::decay_t<decltype(variant)>;
            if constexpr (std::is_same_v<V, Op::SetDefault>)
                return fmt::format("{} is now the default printer.", shown);
            else if constexpr (std::is_same_v<V, Op::SetEnabled>)
                return std::string(shown) + (variant.enabled ? " resumed." : " paused.");
            else if constexpr (std::is_same_v<V, Op::Remove>)
                return fmt::format("{} removed.", shown);
            else if constexpr (std::is_same_v<V, Op::CancelJob>)
                return fmt::format("Print job {} canceled.", variant.id);
            else if constexpr (std::is_same_v<V, Op::RetryJob>)
                return fmt::format("Print job {} sent to print again.", variant.id);
            else if constexpr (std::is_same_v<V, Op::Refresh>)
                return "Printers refreshed.";
            else
                return "Printers found.";
        },
        operation.value);
}

} // namespace

PrintersModel::PrintersModel(PrinterBackend backend)
    : backend_(std::move(backend)), wake_(std::make_shared<WakeSlot>()),
      // CUPS has no name on the bus whose coming could be watched.
      recovery_(answered([backend = backend_] { return backend.queues(); }), nullptr, wake_)
{
    actions_.set_wake([wake = wake_] { wake->wake(); });
    start_status_worker();
}

PrintersModel::~PrintersModel() = default;

void PrintersModel::set_wake(std::function<void()> wake)
{
    wake_->set(std::move(wake));
}

bool PrintersModel::wait_for_workers(std::chrono::milliseconds limit) const
{
    auto deadline = Clock::now() + limit;
    auto left = [&] { return std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()); };
    if (status_receiver_ && !status_receiver_->wait(std::max(left(), std::chrono::milliseconds(0))))
        return false;
    if (discovery_receiver_ && !discovery_receiver_->wait(std::max(left(), std::chrono::milliseconds(0))))
        return false;
    if (scanner_receiver_ && !scanner_receiver_->wait(std::max(left(), std::chrono::milliseconds(0))))
        return false;
    return actions_.wait_idle(std::max(left(), std::chrono::milliseconds(0)));
}

void PrintersModel::start_status_worker()
{
    if (status_receiver_)
        return;
    auto started = panes::start_status_worker(backend_, [wake = wake_] { wake->wake(); });
    if (!started) {
        status_line_ = widgets::Message::error("Could not start printer status worker: " + started.error().text);
        rebuild_ = true;
        // What waited for a snapshot will not get one.
        for (const auto& awaiting : std::exchange(awaiting_snapshot_, {}))
            report_now_failed(awaiting.operation);
        return;
    }
    status_receiver_ = std::move(*started);
    running_generation_ = ++started_generation_;
    rebuild_ = true;
    start_scanner_worker();
}

void PrintersModel::start_scanner_worker()
{
    // One probe at a time: a slow one is not stacked on.
    if (scanner_receiver_)
        return;
    auto started = panes::start_scanner_worker(backend_, [wake = wake_] { wake->wake(); });
    if (!started) {
        scanner_problem_ = "Scanners: " + started.error().text;
        scanners_unread_ = started.error().text;
        show_read_problems();
        return;
    }
    scanner_receiver_ = std::move(*started);
}

void PrintersModel::take_scanners()
{
    if (!scanner_receiver_)
        return;
    auto result = scanner_receiver_->try_receive();
    if (!result)
        return;
    scanner_receiver_.reset();
    if (*result) {
        scanners_ = std::move(**result);
        scanner_problem_.reset();
        scanners_unread_.reset();
    } else {
        scanners_.clear();
        scanners_unread_ = result->error().text;
        // A device without the lister is said in the scanners' card alone:
        // nothing failed that the status line should report.
        if (result->error().kind == vesk::ErrorKind::Absent)
            scanner_problem_.reset();
        else
            scanner_problem_ = "Scanners: " + result->error().text;
    }
    show_read_problems();
    rebuild_ = true;
}

void PrintersModel::show_read_problems()
{
    auto problems = read_problems_;
    if (scanner_problem_)
        problems.push_back(*scanner_problem_);
    // A clean read clears what reads reported; an action's failure stays
    // until the next action, or the person would never see it (the read
    // that follows every action comes within moments).
    if (!problems.empty()) {
        // Each read says it again: the same problems are one message, so
        // one the person closed stays closed.
        if (std::string joined = join_problems(problems); !status_line_ || status_line_->text() != joined)
            status_line_ = widgets::Message::error(std::move(joined));
        line_from_read_ = true;
    } else if (line_from_read_) {
        status_line_.reset();
        line_from_read_ = false;
    }
    rebuild_ = true;
}

void PrintersModel::start_discovery_worker()
{
    if (discovery_receiver_)
        return;
    auto started = panes::start_discovery_worker(backend_, [wake = wake_] { wake->wake(); });
    if (!started) {
        status_line_ = widgets::Message::error("Could not start printer discovery: " + started.error().text);
        rebuild_ = true;
        if (std::exchange(discovery_awaited_, false))
            report_now_failed(Op{Op::Discover{}});
        return;
    }
    discovery_receiver_ = std::move(*started);
    added_while_discovering_.clear();
    rebuild_ = true;
}

namespace {

// Whether the form holds a pressed button of the page's rows (every row key
// starts with the page's prefix); unknown counts as pressed.
bool row_button_pressed(const collab_doc::Document& form)
{
    auto keys = form.keys(collab_doc::ObjId{});
    if (!keys)
        return true;
    return std::ranges::any_of(*keys, [&](const std::string& key) {
        return key.starts_with(printer_keys::row_prefix) && fields::read_bool(form, key).value_or(false);
    });
}

} // namespace

void PrintersModel::sync(collab_doc::Document& form, const FrameCells& cells, Clock::time_point now)
{
    if (!last_snapshot_)
        last_snapshot_ = now;
    cells_for_failure_ = &cells;
    // The pointer left a list: it takes the printing system's order.
    if (queue_order_.released()) {
        queues_ = queue_order_.arrange(queues_read_, queue_key);
        rebuild_ = true;
    }
    if (driverless_order_.released()) {
        driverless_ = driverless_order_.arrange(driverless_shown(), driverless_key);
        rebuild_ = true;
    }
    // The pointer came onto the printers: the queues added below them join
    // the list, after its rows.
    if (queues_withheld_ && queue_order_.pointer_on().get())
        show_withheld_queues();
    // Answers to actions first: a command below may name what they changed.
    actions_.finish(cells);
    // The printing system answers otherwise than the failure shown.
    if (recovery_.take_change())
        start_status_worker();

    if (auto command = cells.take_command(tag))
        if (const auto* operation = command->get_if<Op>())
            take_command(form, *operation);

    take_snapshot(form, cells, now);
    take_scanners();
    take_discovery(cells);

    if (now - *last_snapshot_ >= refresh_interval)
        start_status_worker();
    if (fields::take_flag(form, printer_keys::refresh))
        start_status_worker();
    if (fields::take_flag(form, printer_keys::discover))
        start_discovery_worker();

    // The lists' buttons are looked for only once one was pressed: a print
    // server's thousands of queues are not walked in every frame.
    if (row_button_pressed(form)) {
        apply_driverless(form);
        apply_queue_actions(form);
        apply_job_actions(form);
    }
}

void PrintersModel::take_command(collab_doc::Document& form, const Op& operation)
{
    // A request from elsewhere may name a queue not yet shown.
    if (queues_withheld_)
        show_withheld_queues();
    std::visit(
        [&](const auto& variant) {
            using V = std::decay_t<decltype(variant)>;
            if constexpr (std::is_same_v<V, Op::Refresh>) {
                // Served by a snapshot read after the request: one already
                // on its way may have read the system before it.
                awaiting_snapshot_.push_back({operation, started_generation_ + 1});
                start_status_worker();
            } else if constexpr (std::is_same_v<V, Op::Discover>) {
                discovery_awaited_ = true;
                start_discovery_worker();
            } else if (!request(form, operation)) {
                // Not in the lists yet (they follow the system a few seconds
                // behind): decided by a fresh snapshot, never left waiting.
                awaiting_snapshot_.push_back({operation, started_generation_ + 1});
                start_status_worker();
            }
        },
        operation.value);
}

bool PrintersModel::request(collab_doc::Document& form, const Op& operation)
{
    return std::visit(
        [&](const auto& variant) -> bool {
            using V = std::decay_t<decltype(variant)>;
            if constexpr (std::is_same_v<V, Op::Refresh> || std::is_same_v<V, Op::Discover>) {
                return true;
            } else if constexpr (std::is_same_v<V, Op::CancelJob> || std::is_same_v<V, Op::RetryJob>) {
                if (!job_listed(jobs_, variant.id))
                    return false;
                fields::put_bool(form,
                                 printer_keys::job_key(std::is_same_v<V, Op::CancelJob> ? "cancel" : "retry", variant.id),
                                 true);
                return true;
            } else {
                const PrintQueue* queue = find_queue(queues_, variant.name);
                if (queue == nullptr)
                    return false;
                if constexpr (std::is_same_v<V, Op::SetDefault>) {
                    fields::put_bool(form, printer_keys::queue_key("default", variant.name), true);
                } else if constexpr (std::is_same_v<V, Op::SetEnabled>) {
                    // The state asked for is the one set (the pane's list may
                    // be a moment behind the system, so it does not decide);
                    // setting the state in force succeeds and changes nothing.
                    fields::put_bool(form, printer_keys::queue_key(variant.enabled ? "resume" : "pause", variant.name),
                                     true);
                } else {
                    // The action host confirmed the removal before starting
                    // it (a destructive action): remove now.
                    fields::put_bool(form, printer_keys::queue_key("confirm_remove", variant.name), true);
                }
                return true;
            }
        },
        operation.value);
}

void PrintersModel::take_snapshot(collab_doc::Document& form, const FrameCells& cells, Clock::time_point now)
{
    if (!status_receiver_)
        return;
    auto answered = JobAnswers::try_receive(*status_receiver_);
    if (!answered)
        return;
    auto* snapshot = &answered->value;
    status_receiver_.reset();
    last_snapshot_ = now;
    has_snapshot_ = true;
    const std::uint64_t generation = running_generation_;

    std::vector<std::string> problems;
    queues_unread_.reset();
    jobs_unread_.reset();
    if (snapshot->queues) {
        queues_read_ = std::move(*snapshot->queues);
        auto arranged = queue_order_.arrange(queues_read_, queue_key);
        if (queues_withheld_)
            std::erase_if(arranged,
                          [&](const PrintQueue& queue) { return find_queue(queues_, queue.name) == nullptr; });
        queues_ = std::move(arranged);
        if (snapshot->jobs) {
            jobs_ = std::move(*snapshot->jobs);
        } else {
            problems.push_back("Jobs: " + snapshot->jobs.error().text);
            jobs_unread_ = vesk::failure_sentence(section_actions::personal::printers_unread, snapshot->jobs.error());
        }
    } else {
        // The jobs were not asked for: one reason says it all.
        queues_unread_ =
            vesk::failure_sentence(section_actions::personal::printers_unread, snapshot->queues.error());
        jobs_unread_ = queues_unread_;
        problems.push_back("Printers: " + snapshot->queues.error().text);
    }
    // The queues are the printing system's first answer, and the one a
    // recovery asks; nothing else wakes a page left alone.
    recovery_.follow(queues_unread_);
    // Printers that could not be read are said by the page's banner: the
    // strip tells only what failed beside a reading of them.
    read_problems_ = snapshot->queues ? problems : std::vector<std::string>{};
    show_read_problems();
    // A removal awaiting confirmation for a queue that is gone is moot.
    if (removal_pending_ && find_queue(queues_, *removal_pending_) == nullptr)
        removal_pending_.reset();
    rebuild_ = true;

    std::vector<AwaitingSnapshot> later;
    for (auto& awaiting : awaiting_snapshot_) {
        if (awaiting.generation > generation) {
            later.push_back(std::move(awaiting));
            continue;
        }
        const Op& operation = awaiting.operation;
        if (std::holds_alternative<Op::Refresh>(operation.value)) {
            if (problems.empty())
                report(cells, operation, answered->scope.done("Printers refreshed."));
            else
                report(cells, operation, Outcome::failure(join_problems(problems)));
        } else if (!request(form, operation)) {
            const bool job = std::holds_alternative<Op::CancelJob>(operation.value) ||
                             std::holds_alternative<Op::RetryJob>(operation.value);
            std::string message = job ? "That print job is no longer listed. Refresh and try again."
                                      : "That printer is no longer listed. Refresh and try again.";
            status_line_ = widgets::Message::error(message);
            line_from_read_ = false;
            report(cells, operation, Outcome::failure(std::move(message)));
        }
    }
    awaiting_snapshot_ = std::move(later);
    if (!awaiting_snapshot_.empty() || std::exchange(reread_, false))
        start_status_worker();
}

void PrintersModel::take_discovery(const FrameCells& cells)
{
    if (!discovery_receiver_)
        return;
    auto answered = JobAnswers::try_receive(*discovery_receiver_);
    if (!answered)
        return;
    auto* result = &answered->value;
    discovery_receiver_.reset();
    rebuild_ = true;
    line_from_read_ = false;
    if (!*result) {
        status_line_ = widgets::Message::error(result->error().text);
        if (std::exchange(discovery_awaited_, false))
            report(cells, Op{Op::Discover{}}, Outcome::failure(result->error().text));
        return;
    }
    driverless_read_ = std::move(**result);
    // A printer added while the search ran was found before it had a queue.
    std::erase_if(driverless_read_, [&](const DriverlessPrinter& found) {
        return std::ranges::find(added_while_discovering_, found.key) != added_while_discovering_.end();
    });
    added_while_discovering_.clear();
    // A new search's findings take the place of the printers added from
    // the last one.
    added_here_.clear();
    driverless_ = driverless_order_.arrange(driverless_read_, driverless_key);
    // Every search says what it found, the Find button's as the action's,
    // and a search again that finds nothing says so again.
    std::string message = driverless_.empty()         ? std::string("No new printers found on the network.")
                          : driverless_.size() == 1 ? std::string("Found 1 printer on the network.")
                                                    : fmt::format("Found {} printers on the network.",
                                                                  driverless_.size());
    status_line_ = widgets::Message::success(message);
    if (std::exchange(discovery_awaited_, false))
        report(cells, Op{Op::Discover{}}, answered->scope.done(std::move(message)));
}

void PrintersModel::apply_driverless(collab_doc::Document& form)
{
    for (const auto& printer : driverless_) {
        const std::string key = printer_keys::add_key(printer.key);
        if (!fields::take_flag(form, key))
            continue;
        start_action({ActionOut::Item::Driverless, printer.key, key}, std::nullopt,
                     [printer](const PrinterBackend& backend) { return backend.add_driverless(printer); },
                     [this, added = printer.key] {
                         // Gone from what was found too, so the list the
                         // pointer releases does not offer it again.
                         const auto is_added = [&](const DriverlessPrinter& p) { return p.key == added; };
                         // Added from under the pointer: the row stays,
                         // saying so, and the queue waits below the
                         // printers until the pointer goes to them, so
                         // nothing above the pointer grows.
                         if (driverless_order_.pointer_on().get()) {
                             added_here_.push_back(added);
                             queues_withheld_ = true;
                         } else {
                             std::erase_if(driverless_, is_added);
                         }
                         std::erase_if(driverless_read_, is_added);
                         if (discovery_receiver_)
                             added_while_discovering_.push_back(added);
                     });
    }
}

void PrintersModel::apply_queue_actions(collab_doc::Document& form)
{
    for (const auto& queue : queues_) {
        const std::string& name = queue.name;
        if (std::string key = printer_keys::queue_key("default", name); fields::take_flag(form, key))
            start_action({ActionOut::Item::Queue, name, key}, Op{Op::SetDefault{name}},
                         [name](const PrinterBackend& backend) { return backend.set_default(name); },
                         [this, name] {
                             for (auto& listed : queues_)
                                 listed.is_default = listed.name == name;
                         });
        for (bool enable : {false, true}) {
            std::string key = printer_keys::queue_key(enable ? "resume" : "pause", name);
            if (!fields::take_flag(form, key))
                continue;
            // Shown at once when the system has answered; the read that
            // follows brings the rest.
            start_action({ActionOut::Item::Queue, name, key}, Op{Op::SetEnabled{name, enable}},
                         [name, enable](const PrinterBackend& backend) { return backend.set_enabled(name, enable); },
                         [this, name, enable] {
                             for (auto& listed : queues_)
                                 if (listed.name == name) {
                                     listed.state = enable ? QueueState::Ready : QueueState::Paused;
                                     listed.accepting = enable;
                                 }
                         });
        }
        if (fields::take_flag(form, printer_keys::queue_key("remove", name))) {
            removal_pending_ = name;
            rebuild_ = true;
        }
        if (fields::take_flag(form, printer_keys::queue_key("keep", name)) && removal_pending_ == name) {
            removal_pending_.reset();
            rebuild_ = true;
        }
        if (std::string key = printer_keys::queue_key("confirm_remove", name); fields::take_flag(form, key)) {
            removal_pending_.reset();
            start_action({ActionOut::Item::Queue, name, key}, Op{Op::Remove{name}},
                         [name](const PrinterBackend& backend) { return backend.remove_queue(name); },
                         [this, name] { std::erase_if(queues_, [&](const PrintQueue& q) { return q.name == name; }); });
        }
    }
}

void PrintersModel::apply_job_actions(collab_doc::Document& form)
{
    for (const auto& job : jobs_) {
        const std::string& id = job.id;
        if (std::string key = printer_keys::job_key("cancel", id); fields::take_flag(form, key)) {
            // The printing system answers a job cancelled before at once; the
            // sentence says it was so already. The list may be a moment
            // behind, so the worker looks at the job itself.
            auto already = std::make_shared<std::atomic<bool>>(false);
            start_action(
                {ActionOut::Item::Job, id, key}, Op{Op::CancelJob{id}},
                [id, already](const PrinterBackend& backend) {
                    if (auto jobs = backend.jobs())
                        for (const auto& listed : *jobs)
                            if (listed.id == id && listed.state == os_actions::printing::JobState::Canceled)
                                already->store(true);
                    return backend.cancel_job(id);
                },
                {}, [id, already]() -> std::optional<std::string> {
                    if (!already->load())
                        return std::nullopt;
                    return fmt::format("Print job {} was already canceled.", id);
                });
        }
        if (std::string key = printer_keys::job_key("retry", id); fields::take_flag(form, key))
            start_action({ActionOut::Item::Job, id, key}, Op{Op::RetryJob{id}},
                         [id](const PrinterBackend& backend) { return backend.retry_job(id); }, {});
    }
}

void PrintersModel::start_action(ActionOut out, std::optional<Op> operation,
                                 std::function<vesk::Status(const PrinterBackend&)> call, std::function<void()> took,
                                 std::function<std::optional<std::string>()> done)
{
    actions_out_.push_back(out);
    rebuild_ = true;
    // Said of the queue by the name its row showed when it was pressed: a
    // removed one is gone from the list by the time the outcome is said.
    if (!done && operation) {
        const PrintQueue* queue = out.item == ActionOut::Item::Queue ? find_queue(queues_, out.name) : nullptr;
        done = [text = done_text(*operation, queue != nullptr ? os_actions::printing::shown_name(*queue) : out.name)] {
            return std::optional<std::string>(text);
        };
    }
    // The worker only hands the model back in the step that runs on the
    // interface thread, which the model itself runs.
    actions_.post([model = this, backend = backend_, out = std::move(out), operation = std::move(operation),
                   call = std::move(call), took = std::move(took),
                   done = std::move(done)](const JobScope& job) -> ActionWorker::Finish {
        vesk::Status result = call(backend);
        return [model, job, out, operation, took, result, done](const FrameCells& cells) {
            auto& outs = model->actions_out_;
            if (auto found = std::ranges::find_if(outs, [&](const ActionOut& o) {
                    return o.item == out.item && o.name == out.name && o.key == out.key;
                });
                found != outs.end())
                outs.erase(found);
            if (result && took)
                took();
            model->finish_action(cells, operation, result, done ? done() : std::nullopt, job);
        };
    });
}

std::optional<std::string> PrintersModel::action_out(ActionOut::Item item, std::string_view name) const
{
    for (const auto& out : actions_out_)
        if (out.item == item && out.name == name)
            return out.key;
    return std::nullopt;
}

std::optional<std::string> PrintersModel::queue_action_out(std::string_view name) const
{
    return action_out(ActionOut::Item::Queue, name);
}

std::optional<std::string> PrintersModel::job_action_out(std::string_view id) const
{
    return action_out(ActionOut::Item::Job, id);
}

bool PrintersModel::added_here(std::string_view printer_key) const
{
    return std::ranges::find(added_here_, printer_key) != added_here_.end();
}

std::vector<DriverlessPrinter> PrintersModel::driverless_shown() const
{
    auto shown = driverless_read_;
    for (const auto& printer : driverless_)
        if (added_here(printer.key) && std::ranges::find(shown, printer.key, &DriverlessPrinter::key) == shown.end())
            shown.push_back(printer);
    return shown;
}

void PrintersModel::show_withheld_queues()
{
    queues_withheld_ = false;
    queues_ = queue_order_.arrange(queues_read_, queue_key);
    rebuild_ = true;
}

std::optional<std::string> PrintersModel::add_out(std::string_view printer_key) const
{
    return action_out(ActionOut::Item::Driverless, printer_key);
}

void PrintersModel::finish_action(const FrameCells& cells, const std::optional<Op>& operation,
                                  const vesk::Status& result, const std::optional<std::string>& done,
                                  const JobScope& job)
{
    if (operation)
        report(cells, *operation,
               result ? job.done(done.value_or(done_text(*operation, {}))) : Outcome::failure(result.error().text));
    // A press in the page is answered in its message strip, as a request
    // from another component is answered by its operation.
    if (result && operation)
        status_line_ = widgets::Message::success(done.value_or(done_text(*operation, {})));
    else if (result)
        status_line_.reset();
    else
        status_line_ = widgets::Message::error(result.error().text);
    line_from_read_ = false;
    rebuild_ = true;
    // The next snapshot shows what the action changed; one already on its
    // way may have read the system before it.
    if (status_receiver_)
        reread_ = true;
    else
        start_status_worker();
}

void PrintersModel::report_now_failed(const Op& operation)
{
    if (cells_for_failure_ != nullptr)
        report(*cells_for_failure_, operation, Outcome::failure(status_line_->text()));
}

void PrintersModel::report(const FrameCells& cells, const Op& operation, const Outcome& outcome) const
{
    // Only the operation this outcome belongs to is completed.
    (void)cells.report_outcome(actions::operation_key(actions::printer_operation_id, operation), outcome);
}

} // namespace settings::panes
