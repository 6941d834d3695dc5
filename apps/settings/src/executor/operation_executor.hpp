#pragma once

// The operation executor of the application object: it answers the action
// host's start and poll of every operation the application owns, routes
// device-local operations to their pane (after checking them against the
// live device) or applies them at once, and performs the account and agent
// provider operations itself. The application object owns one and forwards
// start_resource_operation_with_document, invoke_resource_operation and
// poll_resource_operation to it.
//
// Whatever asks a device service (a check that reads the live device, a
// change applied through the time service) runs on the executor's one
// worker, never on the interface thread: the start answers at once that the
// operation runs, and the poll answers its outcome once the worker has.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "actions/account_operations.hpp"
#include "base/asked_at.hpp"
#include "base/secret_string.hpp"
#include "executor/account_check.hpp"
#include "executor/accounts_reading.hpp"
#include "executor/host.hpp"
#include "executor/immediate.hpp"
#include "executor/live_state.hpp"
#include "vesk_ui/resource_operation.hpp"

namespace settings::panes {
template <typename... Args>
class ServiceWorker;
}

namespace settings::executor {

// Where the executor reads and writes; the members left unset use the
// desktop's default places.
struct ExecutorServices {
    std::shared_ptr<LiveState> live;
    ImmediateEnvironment immediate;
    std::shared_ptr<AccountProbe> account_probe;
    // Configuration root of the account store and its vault.
    std::optional<std::filesystem::path> accounts_root;
    // The accounts as the window last read them; one over `accounts_root`
    // when unset.
    std::optional<AccountsReading> accounts;
    // "agent-providers.json" and the vault folder of provider keys.
    std::optional<std::filesystem::path> provider_config_file;
    std::optional<std::filesystem::path> provider_vault_dir;
    // How long the outcome of a device-local operation that ended without
    // being polled is kept for a later poll.
    std::chrono::milliseconds unpolled_outcome_retention{std::chrono::minutes(10)};
    // How long a device-local operation whose caller asked it to stop is
    // still awaited: work that cannot be stopped ends on its own, and its
    // outcome is what the caller hears.
    std::chrono::milliseconds stop_wait{std::chrono::seconds(30)};
    // How long the executor's worker is awaited for the check or the change
    // of a device-local operation. Every service call has its own bound;
    // this one ends the operation even when they add up.
    std::chrono::milliseconds service_wait{std::chrono::seconds(30)};
    // The one deadline of a device-local operation, counted from its
    // request: past it the operation ends as failed, and an answer that
    // comes later is dropped.
    std::chrono::milliseconds operation_deadline{std::chrono::seconds(60)};
    // The deadline of an operation whose route declares it long: an update
    // run or a roll-back, a pairing that waits for a person, a clean-up
    // that grows with the disk.
    std::chrono::milliseconds long_operation_deadline{std::chrono::hours(2)};
};

// How long a device-local operation may take, as its route declares.
enum class OperationLength : std::uint8_t { Bounded, Long };

// The default environment of the running application over its services.
ExecutorServices default_executor_services(LiveSources sources);

inline constexpr std::string_view device_local_failure_code = "device_local_operation_failed";
inline constexpr std::string_view not_handed_over = "Settings could not hand the operation to its pane; try again";
inline constexpr std::string_view device_did_not_answer =
    "the device did not answer in time; nothing was changed, so try again";
inline constexpr std::string_view not_begun_in_time =
    "Settings could not begin the operation in time; nothing was changed, so try again";
inline constexpr std::string_view no_answer_in_time =
    "the operation did not end in time; Settings stopped waiting, and it may still have been carried out, so check "
    "the setting before trying again";

// Whether the action carries a device-local operation (one with a route).
bool is_device_local_operation(std::string_view action_id);
// The length the route of a device-local operation declares.
OperationLength operation_length(std::string_view action_id);

struct DeviceLocalRoutes;
inline constexpr std::string_view account_failure_code = "account_connection_failed";
inline constexpr std::string_view account_change_failure_code = "account_change_failed";
// A request for the External Accounts page that the accounts as stored
// refused (an account that is gone, a store that does not read).
inline constexpr std::string_view account_request_failure_code = "account_request_refused";
inline constexpr std::string_view provider_change_failure_code = "agent_provider_change_failed";

class OperationExecutor {
public:
    OperationExecutor(ExecutorHost& host, ExecutorCells cells, ExecutorServices services);
    ~OperationExecutor();
    OperationExecutor(const OperationExecutor&) = delete;
    OperationExecutor& operator=(const OperationExecutor&) = delete;

    // The application's own start routes: device-local effect operations
    // and account operations. Not handled means: take the default route
    // (the shell, then invoke_resource_operation).
    vesk_ui::StartOutcome start(std::uint8_t kind, std::string_view action_id, std::string_view payload,
                                vesk_ui::OperationHandle handle);

    // The application-level routes of invoke_resource_operation: the review
    // of a rollback, provider changes, account form requests and
    // "settings.open-pane". False for anything else.
    vesk_ui::InvokeResult invoke(std::uint8_t kind, std::string_view action_id, std::string_view payload);

    // None when the handle is not one of the executor's (the caller then asks
    // the shell) or when there is no outcome yet.
    vesk_ui::PollOutcome poll(vesk_ui::OperationHandle handle, bool cancel);

    // The loop's wake: called on the worker whenever it has an answer, so
    // the interface thread comes round to collect it.
    void set_wake(std::function<void()> wake);
    // Takes the worker's answers on the interface thread: a check passed
    // hands its command to the pane, a refused one ends the operation, a
    // change applied records its result. Answers whether any was taken. The
    // application calls it at every synchronisation, right before its panes
    // synchronise; every poll takes the answers too, but a failure a poll
    // leaves for a page reaches the poll's caller only after this.
    bool collect();
    // When the check or change the running operation waits for is overdue:
    // the loop wakes then to end it, polled or not.
    std::optional<std::chrono::steady_clock::time_point> awaited_deadline() const;
    // The running operation waits for the worker's check or change.
    bool awaiting_device() const { return awaited_.has_value(); }

    // The section whose pane carries out the running device-local
    // operation, while that pane still owes its outcome (the check on the
    // worker has to hand it over, or the status waits for the pane). The
    // application keeps that pane working when it leaves the screen.
    std::optional<PaneId> section_owing_outcome() const;
    // Raised with every device-local operation started.
    std::uint64_t operation_serial() const { return operation_serial_; }

    // For a host that cannot keep a pane at work after it left the screen:
    // the pane that was carrying out the running operation is gone, so no
    // outcome will come from it. The operation then ends as failed, saying
    // whether it may still have changed anything.
    void pane_dropped();

    // Validation and routing of one device-local operation by its route
    // (device_local_routes.cpp) to the section the section table names.
    vesk_ui::StartOutcome run_device_local_operation(std::uint8_t kind, std::string_view action_id,
                                                     std::string_view payload);
    // Records the result of an operation applied at once as its outcome.
    vesk_ui::StartOutcome accept_device_local_operation(std::string key, const AppliedResult& result);

    // What the running operation becomes once the worker has answered: run
    // on the interface thread; a failure ends the operation with its text.
    using Settle = std::function<vesk_ui::StartOutcome(OperationExecutor&)>;
    // Hands the device-local operation being started to the worker: `work`
    // runs there and answers how to settle. `changes`: the work changes the
    // device (a change applied at once), so once begun it is awaited to its
    // end; a check only reads, and is dropped on a cancel or when its pane
    // goes. `key`: the operation key of a check whose command goes to a
    // pane, empty for a change made here.
    vesk_ui::StartOutcome await_on_worker(bool changes, std::function<Settle()> work, std::string key = {});

    bool operation_running() const { return operation_running_; }
    const std::optional<std::string>& pending_operation_key() const { return pending_operation_key_; }
    std::optional<vesk_ui::OperationHandle> operation_handle() const { return operation_handle_; }
    bool account_check_running() const { return account_check_.has_value(); }

private:
    friend struct DeviceLocalRoutes;

    // One row per operation the application carries out itself (accounts,
    // agent providers, the review of a rollback, opening a pane): its start
    // and its invoke route. Both `start` and `invoke` decide by this one
    // table.
    struct ApplicationRoute {
        std::string_view action_id;
        // The one kind the route takes; any kind when unset. Another kind
        // is not handled.
        std::optional<std::uint8_t> only_kind;
        vesk_ui::StartOutcome (OperationExecutor::*start)(std::uint8_t kind, std::string_view payload,
                                                          vesk_ui::OperationHandle handle);
        vesk_ui::InvokeResult (OperationExecutor::*invoke)(std::uint8_t kind, std::string_view payload);
    };
    static const ApplicationRoute* application_route(std::string_view action_id, std::uint8_t kind);

    vesk_ui::StartOutcome start_account_operation(std::uint8_t kind, std::string_view payload,
                                                  vesk_ui::OperationHandle handle);
    // A request decided on the accounts as stored: they are read on the
    // worker, and the request is settled on the interface thread with what
    // was read (a check started, a form asked of the page) or, for a
    // removal, made there under the files' lock.
    vesk_ui::StartOutcome start_account_request(std::uint8_t kind, actions::AccountOperation operation,
                                                vesk_ui::OperationHandle handle);
    // The page's command for a form request or a submission, handed over.
    vesk_ui::InvokeResult publish_account_command(std::uint8_t kind, const actions::AccountOperation& operation);
    // Starts the connection check of the account as read on the worker.
    void begin_connection_check(vesk_ui::OperationHandle handle, accounts::Account account,
                                vesk::SecretString secret);
    // The request was refused on the accounts as read, for its caller's
    // next poll.
    void refuse_account_request(vesk_ui::OperationHandle handle, std::string text);
    vesk_ui::InvokeResult invoke_account_operation(std::uint8_t kind, std::string_view payload);
    vesk_ui::InvokeResult invoke_provider_operation(std::uint8_t kind, std::string_view payload);
    // A provider change started through the host: carried out as invoked,
    // and completed with a sentence saying what was done.
    vesk_ui::StartOutcome start_provider_operation(std::uint8_t kind, std::string_view payload,
                                                   vesk_ui::OperationHandle handle);
    // The review of a rollback opens the confirmation in Updates.
    vesk_ui::StartOutcome start_rollback_review(std::uint8_t kind, std::string_view payload,
                                                vesk_ui::OperationHandle handle);
    vesk_ui::InvokeResult invoke_rollback_review(std::uint8_t kind, std::string_view payload);
    // "settings.open-pane" selects the section its slug names.
    vesk_ui::StartOutcome start_open_pane(std::uint8_t kind, std::string_view payload, vesk_ui::OperationHandle handle);
    vesk_ui::InvokeResult invoke_open_pane(std::uint8_t kind, std::string_view payload);
    vesk_ui::PollOutcome poll_device_local(vesk_ui::OperationHandle handle, bool cancel);
    // The worker's answers and overdue work, taken as `collect` takes them.
    bool collect_answers();
    // The outcome kept for the handle of an operation that has ended.
    vesk_ui::PollOutcome take_unpolled(vesk_ui::OperationHandle handle);
    // The worker's answer for the operation that handed it `ticket`.
    void settle_awaited(std::uint64_t ticket, const Settle& settle);
    // Withdraws the awaited work when nothing it does can have changed the
    // device (a check, or a change not begun yet); answers whether it did.
    bool withdraw_awaited();
    // The awaited work has run past its time; answers the failure text.
    std::optional<std::string> awaited_overdue() const;
    // The running operation has passed its one deadline: it ends as failed
    // for every caller waiting on it, a command no pane took is withdrawn,
    // and the status no longer awaits the pane, so its late answer is
    // dropped and its gate lets no change through.
    void end_overdue_operation();
    // Ends the running operation as failed with `text`, for its caller's
    // next poll.
    void fail_running(std::string text);
    // Ends the awaited work that ran past its deadline as failed with
    // `text`: a check whose command never reached its pane leaves the
    // failure in the status cell, where the caller's poll takes it and the
    // pane reads it to say so on the page.
    void fail_awaited(std::string text);
    // Ends the running operation, whose check against the device failed
    // before its command reached the pane with `key`, by leaving `text` in
    // the status cell for the pane to say; answers a failure when it cannot
    // be left there.
    vesk_ui::StartOutcome leave_failure_for_pane(std::string key, std::string text);
    void keep_for_later(vesk_ui::OperationHandle handle, vesk_ui::PollOutcome outcome);
    // Asks the pane that took the running operation to stop it; answers
    // whether the request reached the status cell.
    bool request_stop();
    // Keep or Revert of the display change an Apply is still waiting on:
    // admitted beside it, and both end with the change's outcome.
    bool follows_display_apply(std::string_view action_id, std::string_view payload) const;
    vesk_ui::StartOutcome join_display_apply(std::string_view action_id, std::string_view payload,
                                             vesk_ui::OperationHandle handle);
    // The handle has its outcome; answers whether no other handle waits.
    bool release_handle(vesk_ui::OperationHandle handle);
    // The outcome of the running device-local operation once its pane has
    // published one (ending the operation), else none.
    vesk_ui::PollOutcome take_device_local_outcome(vesk_ui::OperationHandle handle);
    void keep_unpolled_outcome();
    vesk_ui::PollOutcome poll_account_check(bool cancel);
    // The running check's outcome once it has one (its result, or the end
    // of its wait), else none; the check stays.
    // Once the running check has answered: its result goes to the worker to
    // be kept, and its outcome waits there for its caller. Answers whether
    // it had answered.
    bool hand_over_account_check();
    // A check that has ended but was never collected moves to the unpolled
    // outcomes, so it does not hold back the next one.
    void set_aside_finished_account_check();
    template <typename Op>
    vesk_ui::StartOutcome publish_command(std::string_view action_id, const Op& operation, PaneId section,
                                          vesk::AskedClock::time_point asked);
    void clear_commands();
    void finish_device_local();

    ExecutorHost& host_;
    ExecutorCells cells_;
    ExecutorServices services_;
    std::optional<std::string> pending_operation_key_;
    bool operation_running_ = false;
    std::optional<vesk_ui::OperationHandle> operation_handle_;
    std::optional<PaneId> running_section_;
    // When the running operation's time is up.
    std::optional<std::chrono::steady_clock::time_point> operation_deadline_;
    std::uint64_t operation_serial_ = 0;
    // A failure was left for the running operation's page since the panes
    // last synchronised: its caller hears it after the page has.
    bool failure_awaits_page_ = false;
    // Operations that end together with the running one (an Apply joined
    // by its Keep or Revert).
    std::vector<vesk_ui::OperationHandle> joined_handles_;
    std::optional<AccountCheck> account_check_;
    // The loop's wake, also for the end of a connection check.
    std::function<void()> wake_;
    // The pane of the running operation was dropped before it published an
    // outcome, and the failure could not be published either.
    bool pane_lost_ = false;
    // When the caller of the running operation asked it to stop, after its
    // pane had taken it.
    std::optional<std::chrono::steady_clock::time_point> stop_requested_at_;
    // Outcomes of operations that ended before anyone polled them. An ended
    // operation frees the one device-local slot at once, so a caller that
    // vanished between start and poll blocks nobody; its outcome waits here
    // for a bounded time and number.
    struct UnpolledOutcome {
        vesk_ui::OperationHandle handle;
        vesk_ui::PollOutcome outcome;
        std::chrono::steady_clock::time_point expires;
    };
    std::vector<UnpolledOutcome> unpolled_;

    // The check or change of the running operation, handed to the worker.
    struct AwaitedWork {
        std::uint64_t ticket = 0;
        bool changes = false;
        // The operation key of a check whose command goes to a pane; empty
        // for a change made here.
        std::string key;
        std::chrono::steady_clock::time_point deadline;
        // Queued, begun by the worker, or withdrawn: whoever comes first.
        std::shared_ptr<std::atomic<int>> claim;
    };
    std::optional<AwaitedWork> awaited_;
    std::uint64_t last_ticket_ = 0;
    // Declared last: gone before anything its answers would reach.
    std::unique_ptr<panes::ServiceWorker<OperationExecutor&>> worker_;
};

} // namespace settings::executor
