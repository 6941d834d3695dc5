#pragma once

// The state of the Printers pane and what it does in a synchronisation: the
// command intake, the workers' results, and the actions on queues, jobs and
// driverless printers. Widgets live in the view; this part only reads and
// writes the form document and the cells, and asks the printing system on
// its workers: the reads on the one-shot workers, the actions in order on
// one action worker.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "actions/connectivity_operations.hpp"
#include "collab_doc/document.hpp"
#include "widgets/message.hpp"
#include "panes/shared/device_local_frame.hpp"
#include "panes/shared/held_order.hpp"
#include "panes/printers/printer_backend.hpp"
#include "panes/printers/printer_workers.hpp"
#include "panes/shared/service_recovery.hpp"
#include "panes/shared/service_worker.hpp"
#include "panes/shared/wake_slot.hpp"

namespace settings::panes {

class PrintersModel {
public:
    using Op = actions::PrinterOperation;
    using Clock = std::chrono::steady_clock;
    static constexpr DeviceLocalCommand::Tag tag = DeviceLocalCommand::Tag::Printers;
    // The lists follow the printing system this often while the pane is shown.
    static constexpr std::chrono::seconds refresh_interval{3};

    // Reads nothing here: starts the first status worker. While the queues
    // cannot be read, the printing system is asked again in the background
    // and read afresh once it answers otherwise.
    explicit PrintersModel(PrinterBackend backend);
    ~PrintersModel();

    PrintersModel(const PrintersModel&) = delete;
    PrintersModel& operator=(const PrintersModel&) = delete;

    // One synchronisation at the frame's time `now`.
    void sync(collab_doc::Document& form, const FrameCells& cells, Clock::time_point now);

    // Called by a worker once its message is on the channel.
    void set_wake(std::function<void()> wake);
    // For tests: waits up to `limit` for every running worker's message and
    // the answer to every action asked.
    bool wait_for_workers(std::chrono::milliseconds limit) const;

    // In the order shown: the printing system's, held while the pointer is
    // on the list.
    const std::vector<PrintQueue>& queues() const { return queues_; }
    const HeldOrder& queue_order() const { return queue_order_; }
    const HeldOrder& driverless_order() const { return driverless_order_; }
    const std::vector<PrintJob>& jobs() const { return jobs_; }
    const std::vector<DriverlessPrinter>& driverless() const { return driverless_; }
    const std::vector<Scanner>& scanners() const { return scanners_; }
    // What needs attention: an action's failure, or what a read could not
    // read; always an error.
    const std::optional<widgets::Message>& message() const { return status_line_; }
    std::optional<std::string> status_line() const { return widgets::text_of(status_line_); }
    const std::optional<std::string>& removal_pending() const { return removal_pending_; }
    bool refreshing() const { return status_receiver_.has_value(); }
    // A snapshot has arrived since the pane was built: empty lists are the
    // system's, not just unread.
    bool has_snapshot() const { return has_snapshot_; }
    // Why the last read of the queues failed, as a sentence; none when it
    // listed them.
    const std::optional<std::string>& queues_unread() const { return queues_unread_; }
    // Why the print jobs could not be listed this time (an earlier list
    // stays, with the attention line); none when they were.
    const std::optional<std::string>& jobs_unread() const { return jobs_unread_; }
    bool discovering() const { return discovery_receiver_.has_value(); }
    bool reading_scanners() const { return scanner_receiver_.has_value(); }
    // Why the scanners could not be listed (the lister is not installed, or
    // it failed), as a sentence; none when they were.
    const std::optional<std::string>& scanners_unread() const { return scanners_unread_; }
    // Actions asked of the printing system and not answered yet.
    bool acting() const { return actions_.busy(); }
    // The form key of the action out on a queue, job or driverless printer
    // (the first, when several are); none when nothing is out on it.
    std::optional<std::string> queue_action_out(std::string_view name) const;
    std::optional<std::string> job_action_out(std::string_view id) const;
    std::optional<std::string> add_out(std::string_view printer_key) const;
    // The printer found nearby was added from its row, with the pointer on
    // that list: its row stays, saying so, until the next search.
    bool added_here(std::string_view printer_key) const;

    // Reads and clears the rebuild flag.
    bool take_rebuild() { return std::exchange(rebuild_, false); }

private:
    // A command that waits for a fresh snapshot: a refresh, or a request
    // for a queue or job the pane's lists do not hold yet.
    struct AwaitingSnapshot {
        Op operation;
        std::uint64_t generation;
    };
    // An action out on the action worker: what it acts on and the form key
    // of the button that asked for it.
    struct ActionOut {
        enum class Item { Queue, Job, Driverless } item;
        std::string name;
        std::string key;
    };
    using ActionWorker = ServiceWorker<const FrameCells&>;

    void start_status_worker();
    void start_discovery_worker();
    void start_scanner_worker();
    void take_scanners();
    // The status line for what the last reads could not read.
    void show_read_problems();
    void take_command(collab_doc::Document& form, const Op& operation);
    // Writes the key that serves an operation naming an item the lists
    // hold; answers false when they do not hold it.
    bool request(collab_doc::Document& form, const Op& operation);
    void take_snapshot(collab_doc::Document& form, const FrameCells& cells, Clock::time_point now);
    void take_discovery(const FrameCells& cells);
    void apply_driverless(collab_doc::Document& form);
    // The printers found as read, and those added from under the pointer
    // whose rows stay.
    std::vector<DriverlessPrinter> driverless_shown() const;
    void show_withheld_queues();
    void apply_queue_actions(collab_doc::Document& form);
    void apply_job_actions(collab_doc::Document& form);
    // Asks `call` of the printing system on the action worker; when it has
    // answered, `took` (on success) brings the lists up to date at once and
    // the action finishes, saying what `done` answers on success when it
    // answers a sentence.
    void start_action(ActionOut out, std::optional<Op> operation,
                      std::function<vesk::Status(const PrinterBackend&)> call, std::function<void()> took,
                      std::function<std::optional<std::string>()> done = {});
    std::optional<std::string> action_out(ActionOut::Item item, std::string_view name) const;
    // Reports the outcome of the action for `operation` (none for an
    // action no operation names), shows a failure, and re-reads the lists.
    void finish_action(const FrameCells& cells, const std::optional<Op>& operation, const vesk::Status& result,
                       const std::optional<std::string>& done, const JobScope& job);
    void report(const FrameCells& cells, const Op& operation, const Outcome& outcome) const;
    // A worker that could not start fails what waited for it, with the
    // status line's sentence.
    void report_now_failed(const Op& operation);

    PrinterBackend backend_;
    // The cells of the synchronisation under way (the pane's, which outlive it).
    const FrameCells* cells_for_failure_ = nullptr;
    std::shared_ptr<WakeSlot> wake_;
    std::optional<StatusReceiver> status_receiver_;
    std::optional<DiscoveryReceiver> discovery_receiver_;
    std::optional<ScannerReceiver> scanner_receiver_;
    std::vector<std::string> read_problems_;
    std::optional<std::string> queues_unread_;
    std::optional<std::string> jobs_unread_;
    std::optional<std::string> scanner_problem_;
    std::optional<std::string> scanners_unread_;
    std::vector<PrintQueue> queues_;
    // The queues and the printers found in the printing system's order, and
    // how each list is held.
    std::vector<PrintQueue> queues_read_;
    std::vector<DriverlessPrinter> driverless_read_;
    // Printers added while a search for printers ran (their addresses).
    std::vector<std::string> added_while_discovering_;
    // Printers added from the list found nearby while the pointer was on it
    // (their addresses): their rows stay, saying so, until the next search.
    std::vector<std::string> added_here_;
    // The queues those printers made are not yet in the list of printers,
    // which stands above the pointer: they join it when the pointer goes
    // to it, or a request comes from elsewhere.
    bool queues_withheld_ = false;
    HeldOrder queue_order_;
    HeldOrder driverless_order_;
    std::vector<PrintJob> jobs_;
    std::vector<DriverlessPrinter> driverless_;
    std::vector<Scanner> scanners_;
    std::optional<std::string> removal_pending_;
    std::vector<ActionOut> actions_out_;
    std::optional<widgets::Message> status_line_;
    // The status line reports a failed read of the lists.
    bool line_from_read_ = false;
    std::optional<Clock::time_point> last_snapshot_;
    // Status workers started so far, and the one whose snapshot is awaited.
    std::uint64_t started_generation_ = 0;
    std::uint64_t running_generation_ = 0;
    std::vector<AwaitingSnapshot> awaiting_snapshot_;
    // An action changed the system while a worker was reading it.
    bool reread_ = false;
    bool discovery_awaited_ = false;
    bool has_snapshot_ = false;
    bool rebuild_ = false;
    ActionWorker actions_;
    ServiceRecovery recovery_;
};

} // namespace settings::panes
