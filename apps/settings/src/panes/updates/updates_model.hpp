#pragma once

// The state of the Updates pane and what it does in a synchronisation: the
// results of its workers, the seeding of its form, the command intake, the
// read-back of a pending update operation and the eight handlers (check,
// firmware refresh, firmware install, restart, automatic updates, schedule,
// metered policy, rollback). Widgets live in the view.
//
// Everything that runs a program runs on a worker: the first reading of the
// machine, the update check, the firmware refresh, and each change (timer,
// schedule, metered policy, rollback, restart). The pane shows the work in
// progress and keeps drawing meanwhile.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "actions/system_operations.hpp"
#include "collab_doc/document.hpp"
#include "os_actions/firmware.hpp"
#include "os_actions/time.hpp"
#include "widgets/message.hpp"
#include "panes/shared/device_local_frame.hpp"
#include "panes/shared/service_recovery.hpp"
#include "panes/shared/wake_slot.hpp"
#include "panes/updates/update_backend.hpp"
#include "panes/updates/update_jobs.hpp"
#include "panes/updates/update_status.hpp"
#include "panes/shared/service_worker.hpp"
#include "prefs/prefs.hpp"

namespace os_actions {
struct Services;
}

namespace settings::panes::updates {

namespace keys {
inline constexpr std::string_view automatic = "updates.auto";
inline constexpr std::string_view schedule = "updates.schedule";
inline constexpr std::string_view metered = "updates.metered";
inline constexpr std::string_view check = "updates.check";
inline constexpr std::string_view restart = "updates.restart";
inline constexpr std::string_view review = "updates.rollback";
inline constexpr std::string_view rollback = "updates.rollback.confirm";
inline constexpr std::string_view cancel_review = "updates.rollback.cancel";
inline constexpr std::string_view firmware_refresh = "updates.firmware.refresh";
inline constexpr std::string_view firmware_install = "updates.firmware.install";
} // namespace keys

// What the pane reads and changes, each replaceable by a test.
struct UpdateSources {
    std::shared_ptr<UpdateBackend> backend;
    std::shared_ptr<os_actions::firmware::Firmware> firmware;
    std::function<OsInformation()> os_information;
    std::function<UpdateStatus(const std::optional<std::string>&)> update_status;
    // The current date and time as one text.
    std::function<std::string()> clock;
    std::function<vesk::Status()> restart;
    std::function<prefs::UpdatePrefs()> load_prefs;
    // Writes the members a change names into the "updates" section as it is
    // stored; run off the interface thread.
    std::function<vesk::Result<prefs::Written<prefs::UpdatePrefs>>(const prefs::MemberChanges<prefs::UpdatePrefs>&)>
        write_prefs;

    static UpdateSources from_services(const os_actions::Services* services);
};

template <typename T>
using Listing = vesk::Result<std::vector<T>>;

// What the firmware service answered, read on a worker of its own so the
// rest of the page never waits for it.
struct FirmwareReading {
    Listing<os_actions::firmware::FirmwareUpdate> updates;
    Listing<os_actions::firmware::FirmwareHistoryEntry> history;
};

// Everything the pane shows that is read from the machine.
struct MachineReading {
    OsInformation os;
    UpdateStatus status;
    TriState automatic = TriState::Undetermined;
    std::optional<std::string> rollback_label;
    std::optional<std::string> schedule;
    TriState metered = TriState::Undetermined;
    Listing<os_actions::firmware::FirmwareUpdate> firmware_updates = std::vector<os_actions::firmware::FirmwareUpdate>{};
    Listing<os_actions::firmware::FirmwareHistoryEntry> firmware_history =
        std::vector<os_actions::firmware::FirmwareHistoryEntry>{};

    // Firmware was written to a device that runs it only after a restart,
    // as the firmware service tells it.
    bool firmware_awaits_restart() const;
};

struct CheckResult {
    OsInformation os;
    std::optional<std::string> rollback_label;
    UpdateStatus status;
};

// How a change that ran on its worker ended, with the state read after it.
// `already`: the worker found the value asked for in force when it read the
// machine, and changed nothing.
struct ChangeResult {
    vesk::Status done;
    TriState automatic = TriState::Undetermined;
    std::optional<std::string> schedule;
    TriState metered = TriState::Undetermined;
    std::optional<std::string> rollback_label;
    bool already = false;
};

struct InstallIdle {};
struct InstallRunning {
    std::string message;
    std::uint8_t percent = 0;
};
struct InstallFinished {
    bool restart_needed = false;
};
using InstallProgress = std::variant<InstallIdle, InstallRunning, InstallFinished>;

// The installation's progress after a progress event.
InstallProgress progress_after(const InstallProgress& now, std::string_view message, std::uint8_t percent);

class UpdatesModel {
public:
    using Op = actions::UpdateOperation;
    static constexpr DeviceLocalCommand::Tag tag = DeviceLocalCommand::Tag::Updates;

    // Loads the preferences; reads nothing of the machine yet.
    explicit UpdatesModel(UpdateSources sources);
    ~UpdatesModel();
    UpdatesModel(const UpdatesModel&) = delete;
    UpdatesModel& operator=(const UpdatesModel&) = delete;

    // Starts reading the machine on a worker and the firmware on another,
    // once; the first synchronisation starts it when nobody did before.
    void start_reading();
    bool reading_started() const { return reading_started_; }
    // Called by each worker once its message is on the channel.
    void set_wake(std::function<void()> wake);

    // One synchronisation on the pane's form. `control_keys` were written by
    // the pane's own controls since the last one; their operation is on its
    // way through the action host, so they are not written back yet.
    void sync(collab_doc::Document& form, const FrameCells& cells, const std::vector<std::string>& control_keys);

    // A preference is on its way to the document.
    bool saving_preferences() const { return prefs_worker_.busy(); }
    // Another program's reading of the preferences shows in the page as it
    // stands, its check's result and messages kept; while a write of the
    // page's own is on its way, the reading after it is taken instead.
    void follow_stored(const prefs::UpdatePrefs& stored);
    // For tests: waits up to `limit` for every running worker to end.
    bool wait_for_workers(std::chrono::milliseconds limit) const;

    // The operating system's part has been read (the firmware may not).
    bool loaded() const { return reading_.has_value(); }
    // The firmware service has not answered the listing yet.
    bool reading_firmware() const { return firmware_job_.has_value(); }
    // The service has answered a listing once: a later reading (after an
    // install) keeps that one in view until it answers.
    bool firmware_listed() const { return firmware_listed_; }
    const MachineReading& reading() const { return *reading_; }
    const prefs::UpdatePrefs& prefs() const { return prefs_; }
    const std::optional<widgets::Message>& message() const { return message_; }
    const InstallProgress& install() const { return install_; }
    bool checking() const { return check_.has_value(); }
    bool refreshing_firmware() const { return refresh_.has_value(); }
    bool installing_firmware() const { return install_events_.has_value(); }
    // The change running on its worker, if any.
    const std::optional<Op>& change_running() const { return change_op_; }
    bool confirmation_open() const { return confirmation_open_; }
    bool restart_requested() const { return restart_requested_; }
    // Work is running that the pane follows.
    bool busy() const
    {
        return !loaded() || reading_firmware() || checking() || refreshing_firmware() || installing_firmware() ||
               change_;
    }

    bool take_rebuild() { return std::exchange(rebuild_, false); }

private:
    void take_reading();
    // Lists the firmware updates and history on a worker; what it answers
    // replaces the listing.
    void start_firmware_reading();
    void take_firmware_reading();
    // Whether the command waiting in the cell needs the firmware listing,
    // which has not come yet.
    bool command_waits(const FrameCells& cells) const;
    void take_check(const FrameCells& cells);
    void take_refresh(const FrameCells& cells);
    void take_install_events(const FrameCells& cells);
    void take_change(collab_doc::Document& form, const FrameCells& cells);
    void seed(collab_doc::Document& form);
    void take_command(collab_doc::Document& form, const FrameCells& cells, const Op& operation);
    void status_pass(collab_doc::Document& form, const FrameCells& cells, const std::vector<std::string>& control_keys);
    void write_request(collab_doc::Document& form, const Op& operation, const std::vector<std::string>& skip = {});
    void run_handlers(collab_doc::Document& form, const FrameCells& cells);
    // Whether this pane is already carrying out the operation with that key.
    bool working_on(std::string_view key) const;

    void handle_check(collab_doc::Document& form, const FrameCells& cells);
    void handle_firmware_refresh(collab_doc::Document& form, const FrameCells& cells);
    void handle_firmware_install(collab_doc::Document& form, const FrameCells& cells);
    void handle_restart(collab_doc::Document& form, const FrameCells& cells);
    void handle_automatic(collab_doc::Document& form, const FrameCells& cells);
    void handle_schedule(collab_doc::Document& form, const FrameCells& cells);
    void handle_metered(collab_doc::Document& form, const FrameCells& cells);
    void handle_rollback(collab_doc::Document& form, const FrameCells& cells);

    // Starts a change on its worker with the progress sentence to show.
    void start_change(const FrameCells& cells, Op operation, std::string progress,
                      std::function<ChangeResult(UpdateBackend&)> work);
    void report(const FrameCells& cells, const Op& operation, const Outcome& outcome) const;
    void fail(const FrameCells& cells, const Op& operation, std::string sentence);
    // Records the members in the preference document off the interface
    // thread; a failure is only logged (the machine holds the value).
    void save_prefs(prefs::MemberChanges<prefs::UpdatePrefs> changes);

    UpdateSources sources_;
    ServiceWorker<const FrameCells&> prefs_worker_{std::chrono::milliseconds(0),
                                                   ServiceWorker<const FrameCells&>::Queued::Run};
    std::shared_ptr<WakeSlot> wake_slot_;
    std::optional<MachineReading> reading_;
    std::optional<JobReceiver<MachineReading>> reading_job_;
    std::optional<JobReceiver<FirmwareReading>> firmware_job_;
    bool firmware_listed_ = false;
    // A firmware service that could not be reached is asked again until it
    // answers otherwise; its part is then read afresh.
    std::optional<ServiceRecovery> firmware_recovery_;
    std::optional<JobReceiver<vesk::Result<CheckResult>>> check_;
    std::optional<JobReceiver<vesk::Result<FirmwareLists>>> refresh_;
    std::optional<os_actions::firmware::InstallEvents> install_events_;
    std::optional<JobReceiver<ChangeResult>> change_;
    std::optional<Op> change_op_;
    prefs::UpdatePrefs prefs_;
    prefs::UpdatePrefs applied_;
    std::optional<widgets::Message> message_;
    InstallProgress install_ = InstallIdle{};
    bool confirmation_open_ = false;
    bool restart_requested_ = false;
    bool seed_pending_ = true;
    bool reading_started_ = false;
    bool rebuild_ = false;
};

} // namespace settings::panes::updates
