#include "executor/operation_executor.hpp"

#include <utility>

#include <fmt/format.h>

#include "account_probe/account_probe.hpp"
#include "account_probe/check_record.hpp"
#include "actions/operation_encoding.hpp"
#include "actions/operation_kind.hpp"
#include "base/log.hpp"
#include "os_actions/services.hpp"
#include "panes/shared/service_worker.hpp"
#include "prefs/prefs.hpp"

namespace settings::executor {

using vesk_ui::OperationHandle;
using vesk_ui::PollOutcome;
using vesk_ui::StartOutcome;

namespace {

constexpr std::string_view pane_closed =
    "Settings lost track of the operation when its pane was closed; it may still have been carried out, so check "
    "the setting before trying again";
constexpr std::string_view pane_closed_before_start =
    "the Settings pane was closed before the operation began; nothing was changed";
constexpr std::string_view operation_cancelled = "Settings operation cancelled";
constexpr std::string_view stopped_waiting =
    "Settings stopped waiting for the operation; it may still finish, so check the setting before trying again";

StartOutcome refused(const vesk::Error& error)
{
    return StartOutcome::failed(error.text);
}

// The claim on awaited work.
constexpr int work_queued = 0;
constexpr int work_begun = 1;
constexpr int work_withdrawn = 2;

} // namespace

ExecutorServices default_executor_services(LiveSources sources)
{
    ExecutorServices services;
    services.immediate.settings_file = prefs::settings_path();
    if (sources.services)
        services.immediate.time = sources.services->time;
    services.live = std::make_shared<ServicesLiveState>(std::move(sources));
    services.account_probe = std::make_shared<account_probe::NetworkProbe>();
    return services;
}

OperationExecutor::OperationExecutor(ExecutorHost& host, ExecutorCells cells, ExecutorServices services)
    : host_(host), cells_(std::move(cells)), services_(std::move(services)),
      // The operations' answers keep their own pace: a frame never waits for
      // them (a pane's wait is for the state it shows).
      worker_(std::make_unique<panes::ServiceWorker<OperationExecutor&>>(std::chrono::milliseconds(0)))
{
    if (!services_.live)
        services_.live = std::make_shared<ServicesLiveState>(LiveSources{});
    if (!services_.account_probe)
        services_.account_probe = std::make_shared<account_probe::NetworkProbe>();
    if (!services_.accounts)
        services_.accounts = accounts_reading(services_.accounts_root);
}

// Dropping the receiving end makes a running check's send fail, which the
// check thread ignores. The worker is left to end its call on its own; its
// answer is dropped.
OperationExecutor::~OperationExecutor() = default;

void OperationExecutor::set_wake(std::function<void()> wake)
{
    wake_ = wake;
    worker_->set_wake(std::move(wake));
}

bool OperationExecutor::collect()
{
    const bool taken = collect_answers();
    // The application's panes synchronise right after this: a failure left
    // for a page by now is said in this frame, before its caller's poll.
    failure_awaits_page_ = false;
    return taken;
}

bool OperationExecutor::collect_answers()
{
    const bool taken = worker_->finish(*this);
    // Work past its deadline ends now, so the page says so without a poll.
    if (operation_running_ && awaited_overdue()) {
        fail_awaited(*awaited_overdue());
        return true;
    }
    return taken;
}

std::optional<std::chrono::steady_clock::time_point> OperationExecutor::awaited_deadline() const
{
    if (!operation_running_ || !awaited_)
        return std::nullopt;
    return awaited_->deadline;
}

StartOutcome OperationExecutor::await_on_worker(bool changes, std::function<Settle()> work, std::string key)
{
    const std::uint64_t ticket = ++last_ticket_;
    auto claim = std::make_shared<std::atomic<int>>(work_queued);
    awaited_ = AwaitedWork{ticket, changes, std::move(key), std::chrono::steady_clock::now() + services_.service_wait,
                           claim};
    worker_->post([ticket, claim, work = std::move(work)]() -> std::function<void(OperationExecutor&)> {
        int queued = work_queued;
        if (!claim->compare_exchange_strong(queued, work_begun))
            return {};
        Settle settle = work();
        return [ticket, settle = std::move(settle)](OperationExecutor& executor) {
            executor.settle_awaited(ticket, settle);
        };
    });
    return StartOutcome::started();
}

void OperationExecutor::settle_awaited(std::uint64_t ticket, const Settle& settle)
{
    // An answer for an operation that has ended since (cancelled, overdue,
    // its pane gone) is dropped.
    if (!awaited_ || awaited_->ticket != ticket)
        return;
    awaited_.reset();
    StartOutcome outcome = settle(*this);
    if (const auto* failed = std::get_if<StartOutcome::Failed>(&outcome.value))
        fail_running(failed->text);
}

void OperationExecutor::fail_awaited(std::string text)
{
    if (!awaited_ || awaited_->changes || awaited_->key.empty()) {
        fail_running(std::move(text));
        return;
    }
    std::string key = std::move(awaited_->key);
    awaited_.reset();
    auto left = leave_failure_for_pane(std::move(key), std::move(text));
    if (auto* failed = std::get_if<StartOutcome::Failed>(&left.value))
        fail_running(std::move(failed->text));
}

StartOutcome OperationExecutor::leave_failure_for_pane(std::string key, std::string text)
{
    if (!operation_handle_ || !joined_handles_.empty())
        return StartOutcome::failed(std::move(text));
    clear_commands();
    if (!cells_.status.publish(OperationStatus::failed_before_pane(key, text)).published)
        return StartOutcome::failed(std::move(text));
    pending_operation_key_ = std::move(key);
    host_.mark_structure_dirty();
    // Left by a poll between frames, it waits for the panes' next
    // synchronisation: a poll that took it first would end the operation
    // and the page would never say it.
    failure_awaits_page_ = true;
    if (wake_)
        wake_();
    return StartOutcome::started();
}

bool OperationExecutor::withdraw_awaited()
{
    if (!awaited_)
        return false;
    int queued = work_queued;
    const bool untouched = awaited_->claim->compare_exchange_strong(queued, work_withdrawn);
    if (!untouched && awaited_->changes)
        return false;
    awaited_.reset();
    return true;
}

std::optional<std::string> OperationExecutor::awaited_overdue() const
{
    if (!awaited_ || std::chrono::steady_clock::now() < awaited_->deadline)
        return std::nullopt;
    return std::string(awaited_->changes ? stopped_waiting : device_did_not_answer);
}

void OperationExecutor::fail_running(std::string text)
{
    awaited_.reset();
    std::vector<OperationHandle> waiting = joined_handles_;
    if (operation_handle_)
        waiting.push_back(*operation_handle_);
    for (const OperationHandle handle : waiting)
        keep_for_later(handle, PollOutcome::failed(handle, std::string(device_local_failure_code), text));
    finish_device_local();
}

void OperationExecutor::keep_for_later(OperationHandle handle, PollOutcome outcome)
{
    // Outcomes normally leave for the action host within a frame; the bound
    // only guards memory, far above what callers start between two frames.
    constexpr std::size_t most_kept = 4096;
    if (unpolled_.size() >= most_kept)
        unpolled_.erase(unpolled_.begin());
    unpolled_.push_back(
        UnpolledOutcome{handle, std::move(outcome), std::chrono::steady_clock::now() + services_.unpolled_outcome_retention});
}

StartOutcome OperationExecutor::start(std::uint8_t kind, std::string_view action_id, std::string_view payload,
                                      OperationHandle handle)
{
    // An operation that ended unpolled gives up the slot to this one.
    keep_unpolled_outcome();
    end_overdue_operation();
    if (kind == actions::operation_kind::effect && is_device_local_operation(action_id)) {
        if (operation_running_ && follows_display_apply(action_id, payload))
            return join_display_apply(action_id, payload, handle);
        auto outcome = run_device_local_operation(kind, action_id, payload);
        if (std::holds_alternative<StartOutcome::Started>(outcome.value)) {
            operation_running_ = true;
            operation_handle_ = handle;
            running_section_ = section_performing(action_id);
            operation_deadline_ = std::chrono::steady_clock::now() +
                                  (operation_length(action_id) == OperationLength::Long
                                       ? services_.long_operation_deadline
                                       : services_.operation_deadline);
            ++operation_serial_;
            pane_lost_ = false;
            stop_requested_at_.reset();
        }
        return outcome;
    }
    if (const auto* route = application_route(action_id, kind))
        return (this->*route->start)(kind, payload, handle);
    return StartOutcome::not_handled();
}

StartOutcome OperationExecutor::accept_device_local_operation(std::string key, const AppliedResult& result)
{
    if (!cells_.status.publish(OperationStatus::pending(key)).published)
        return StartOutcome::failed(std::string(not_handed_over));
    auto outcome = result ? OperationStatus::succeeded(key, *result) : OperationStatus::failed(key, result.error());
    if (!cells_.status.publish(std::move(outcome)).published) {
        // Nobody would ever publish this outcome: do not leave it pending.
        (void)cells_.status.publish(OperationStatus::idle());
        return StartOutcome::failed(std::string(not_handed_over));
    }
    pending_operation_key_ = std::move(key);
    host_.mark_structure_dirty();
    host_.rebuild();
    return StartOutcome::started();
}

bool OperationExecutor::follows_display_apply(std::string_view action_id, std::string_view payload) const
{
    using Display = actions::DisplayOperation;
    if (action_id != actions::display_operation_id || !pending_operation_key_ ||
        *pending_operation_key_ != actions::operation_key(action_id, Display(Display::Apply{})))
        return false;
    // Only while the Apply still waits: its outcome may already be out.
    if (!cells_.status.get().is_pending_with(*pending_operation_key_))
        return false;
    auto operation = vesk::json::decode<Display>(payload);
    return operation && (std::holds_alternative<Display::Confirm>(operation->value) ||
                         std::holds_alternative<Display::Revert>(operation->value));
}

StartOutcome OperationExecutor::join_display_apply(std::string_view action_id, std::string_view payload,
                                                   OperationHandle handle)
{
    auto operation = vesk::json::decode<actions::DisplayOperation>(payload);
    if (!operation)
        return refused(operation.error());
    std::string key = actions::operation_key(action_id, *operation);
    if (!cells_.device_local_command.publish(DeviceLocalCommand{*operation}).published)
        return StartOutcome::failed(std::string(not_handed_over));
    if (!cells_.status.publish(OperationStatus::pending(key)).published) {
        clear_commands();
        return StartOutcome::failed(std::string(not_handed_over));
    }
    if (operation_handle_)
        joined_handles_.push_back(*operation_handle_);
    operation_handle_ = handle;
    pending_operation_key_ = std::move(key);
    return StartOutcome::started();
}

bool OperationExecutor::release_handle(OperationHandle handle)
{
    if (operation_handle_ == handle)
        operation_handle_.reset();
    std::erase(joined_handles_, handle);
    return !operation_handle_ && joined_handles_.empty();
}

void OperationExecutor::end_overdue_operation()
{
    if (!operation_running_ || !operation_deadline_ || std::chrono::steady_clock::now() < *operation_deadline_)
        return;
    // The pane may have answered just in time.
    keep_unpolled_outcome();
    if (!operation_running_)
        return;
    if (awaited_) {
        fail_running(std::string(awaited_->changes ? no_answer_in_time : device_did_not_answer));
        return;
    }
    const bool untaken = cells_.device_local_command.get().tag() != DeviceLocalCommand::Tag::None ||
                         cells_.device_mesh_command.get().has_value();
    if (untaken)
        clear_commands();
    fail_running(std::string(untaken ? not_begun_in_time : no_answer_in_time));
}

PollOutcome OperationExecutor::poll(OperationHandle handle, bool cancel)
{
    collect_answers();
    end_overdue_operation();
    std::erase_if(unpolled_, [now = std::chrono::steady_clock::now()](const UnpolledOutcome& kept) {
        return kept.expires <= now;
    });
    if (PollOutcome kept = take_unpolled(handle); !kept.is_none())
        return kept;
    if (operation_running_ && (operation_handle_ == handle ||
                               std::find(joined_handles_.begin(), joined_handles_.end(), handle) !=
                                   joined_handles_.end()))
        return poll_device_local(handle, cancel);
    if (account_check_ && account_check_->handle == handle)
        return poll_account_check(cancel);
    return PollOutcome::none();
}

PollOutcome OperationExecutor::take_unpolled(OperationHandle handle)
{
    for (auto it = unpolled_.begin(); it != unpolled_.end(); ++it)
        if (it->handle == handle) {
            PollOutcome kept = std::move(it->outcome);
            unpolled_.erase(it);
            return kept;
        }
    return PollOutcome::none();
}

PollOutcome OperationExecutor::take_device_local_outcome(OperationHandle handle)
{
    const auto status = cells_.status.get();
    const auto& key = pending_operation_key_;
    // Every waiting handle reads the same outcome; the last one frees the way.
    if (const auto* done = std::get_if<OperationStatus::Succeeded>(&status.value); done && key && done->key == *key) {
        auto outcome = PollOutcome::completed(handle, done->message);
        if (release_handle(handle))
            finish_device_local();
        return outcome;
    }
    if (const auto* failed = std::get_if<OperationStatus::Failed>(&status.value); failed && key && failed->key == *key) {
        if (failed->before_pane && failure_awaits_page_)
            return PollOutcome::none();
        auto outcome = PollOutcome::failed(handle, std::string(device_local_failure_code), failed->message);
        if (release_handle(handle))
            finish_device_local();
        return outcome;
    }
    if (const auto* stopped = std::get_if<OperationStatus::Cancelled>(&status.value);
        stopped && key && stopped->key == *key) {
        auto outcome = PollOutcome::cancelled(handle, stopped->message);
        if (release_handle(handle))
            finish_device_local();
        return outcome;
    }
    if (pane_lost_) {
        if (release_handle(handle))
            finish_device_local();
        return PollOutcome::failed(handle, std::string(device_local_failure_code), std::string(pane_closed));
    }
    return PollOutcome::none();
}

void OperationExecutor::keep_unpolled_outcome()
{
    const auto now = std::chrono::steady_clock::now();
    std::erase_if(unpolled_, [&](const UnpolledOutcome& kept) { return kept.expires <= now; });
    if (!operation_running_ || !operation_handle_)
        return;
    if (awaited_) {
        // Work the worker never answered ends here, so a caller that went
        // away does not hold the slot for ever.
        auto overdue = awaited_overdue();
        if (!overdue)
            return;
        fail_awaited(std::move(*overdue));
        if (!operation_running_ || !operation_handle_)
            return;
    }
    // Every handle waiting on the ended operation (a Keep or Revert joined to
    // an Apply) keeps the same outcome; the last one taken frees the slot.
    std::vector<OperationHandle> waiting = joined_handles_;
    waiting.push_back(*operation_handle_);
    for (const OperationHandle handle : waiting) {
        PollOutcome outcome = take_device_local_outcome(handle);
        if (outcome.is_none())
            return;
        keep_for_later(handle, std::move(outcome));
    }
}

PollOutcome OperationExecutor::poll_device_local(OperationHandle handle, bool cancel)
{
    if (awaited_) {
        // Ends as overdue work ends in a frame: a check's failure is the
        // page's to say before its caller hears it.
        if (auto overdue = awaited_overdue()) {
            fail_awaited(std::move(*overdue));
            return operation_running_ ? take_device_local_outcome(handle) : take_unpolled(handle);
        }
        // A check only reads, and a change not begun has changed nothing:
        // both stop at once. A change under way is awaited to its end.
        if (cancel && withdraw_awaited()) {
            release_handle(handle);
            finish_device_local();
            return PollOutcome::cancelled(handle, std::string(operation_cancelled));
        }
        return PollOutcome::none();
    }
    if (PollOutcome outcome = take_device_local_outcome(handle); !outcome.is_none())
        return outcome;
    if (cancel && !stop_requested_at_) {
        const bool others_wait = joined_handles_.size() + (operation_handle_ ? 1 : 0) > 1;
        if (others_wait) {
            // The operation goes on for the others; only this caller leaves.
            release_handle(handle);
            return PollOutcome::cancelled(handle, std::string(operation_cancelled));
        }
        const bool untaken = cells_.device_local_command.get().tag() != DeviceLocalCommand::Tag::None ||
                             cells_.device_mesh_command.get().has_value();
        if (untaken) {
            // No pane has begun it: withdraw it, and nothing was changed.
            clear_commands();
            finish_device_local();
            return PollOutcome::cancelled(handle, std::string(operation_cancelled));
        }
        // A pane is at work on it. Only the pane knows whether the change
        // can still be stopped, so the answer is the outcome it reports:
        // cancelled when it stopped in time, else how the work ended.
        if (request_stop())
            stop_requested_at_ = std::chrono::steady_clock::now();
    }
    if (stop_requested_at_ && std::chrono::steady_clock::now() - *stop_requested_at_ >= services_.stop_wait) {
        release_handle(handle);
        finish_device_local();
        return PollOutcome::failed(handle, std::string(device_local_failure_code), std::string(stopped_waiting));
    }
    return PollOutcome::none();
}

bool OperationExecutor::request_stop()
{
    if (!pending_operation_key_ || !cells_.status.get().is_pending_with(*pending_operation_key_))
        return false;
    OperationStatus stopping = OperationStatus::pending(*pending_operation_key_);
    std::get<OperationStatus::Pending>(stopping.value).stop_requested = true;
    if (!cells_.status.publish(std::move(stopping)).published)
        return false;
    // The pane reads the request in its next synchronisation.
    host_.mark_structure_dirty();
    return true;
}

std::optional<PaneId> OperationExecutor::section_owing_outcome() const
{
    if (!operation_running_ || !running_section_)
        return std::nullopt;
    if (awaited_ || (pending_operation_key_ && cells_.status.get().is_pending_with(*pending_operation_key_)))
        return running_section_;
    return std::nullopt;
}

void OperationExecutor::finish_device_local()
{
    awaited_.reset();
    running_section_.reset();
    operation_deadline_.reset();
    operation_running_ = false;
    operation_handle_.reset();
    joined_handles_.clear();
    pending_operation_key_.reset();
    pane_lost_ = false;
    stop_requested_at_.reset();
    if (!cells_.status.publish(OperationStatus::idle()).published)
        vesk::log::warn({.message = "operation status was not returned to idle", .op = "settings.poll"});
}

void OperationExecutor::clear_commands()
{
    if (cells_.device_local_command.get().tag() != DeviceLocalCommand::Tag::None)
        (void)cells_.device_local_command.publish(DeviceLocalCommand::none());
    if (cells_.device_mesh_command.get().has_value())
        (void)cells_.device_mesh_command.publish(std::nullopt);
}

void OperationExecutor::pane_dropped()
{
    if (operation_running_ && awaited_) {
        // A change applied at once needs no pane. A check still out would
        // hand its command to a pane that is gone.
        if (!awaited_->changes) {
            (void)withdraw_awaited();
            fail_running(std::string(pane_closed_before_start));
        }
        return;
    }
    if (!operation_running_ || !pending_operation_key_ || pane_lost_)
        return;
    if (!cells_.status.get().is_pending_with(*pending_operation_key_))
        return;
    // The dropped pane took its workers with it: no outcome will come, and
    // the next pane must not run the command again.
    clear_commands();
    if (!cells_.status.publish(OperationStatus::failed(*pending_operation_key_, std::string(pane_closed))).published)
        pane_lost_ = true;
}

PollOutcome OperationExecutor::poll_account_check(bool cancel)
{
    const OperationHandle handle = account_check_->handle;
    if (cancel) {
        account_check_.reset();
        return PollOutcome::cancelled(handle, "connection check cancelled");
    }
    (void)hand_over_account_check();
    return PollOutcome::none();
}

bool OperationExecutor::hand_over_account_check()
{
    // Its account is still being read: nothing to hand over yet.
    if (!account_check_->check)
        return false;
    auto result = account_probe::poll_check(*account_check_->check, "the connection check ended without a result");
    if (!result)
        return false;
    // The account's status keeps what the check found, written on the
    // worker; the outcome is answered once it is kept. The check no longer
    // holds the one slot.
    worker_->post([root = services_.accounts_root, id = account_check_->account_id, handle = account_check_->handle,
                   result = std::move(*result)]() -> std::function<void(OperationExecutor&)> {
        account_probe::record_check_now(root, id, result);
        return [handle, result](OperationExecutor& executor) {
            // Bit 0: the outcome of a check the user may repeat.
            constexpr std::uint8_t repeatable = 1;
            executor.keep_for_later(handle, result ? PollOutcome::completed(handle, *result, repeatable)
                                                   : PollOutcome::failed(handle, std::string(account_failure_code),
                                                                         result.error().text, repeatable));
        };
    });
    account_check_.reset();
    return true;
}

void OperationExecutor::set_aside_finished_account_check()
{
    if (account_check_)
        (void)hand_over_account_check();
}

} // namespace settings::executor
