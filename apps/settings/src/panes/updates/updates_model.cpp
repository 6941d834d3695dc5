/*
 * Turns requests from the form or the command cell into background jobs, and the jobs' answers
 * into shown state, messages and outcomes. A call to sync first collects finished jobs, then seeds
 * the form if that is due, then takes a waiting command and lets the handlers look at the form.
 * Handlers start work on copies of the sources; the take methods store the results in reading_,
 * prefs_ and applied_ on the caller's thread. Sync goes no further until reading_ is set, which is
 * why later methods dereference it unchecked. The five machine changes share the single slot
 * change_.
 */
#include "panes/updates/updates_model.hpp"

#include <algorithm>
#include <mutex>
#include <utility>

#include "actions/operation_encoding.hpp"
#include "base/log.hpp"
#include "os_actions/services.hpp"
#include "panes/shared/form_fields.hpp"
#include "panes/shared/job_answer.hpp"
#include "panes/shared/current_date_time.hpp"
#include "panes/updates/update_command.hpp"
#include "prefs/prefs.hpp"
#include "widgets/sanitize_text.hpp"

namespace settings::panes::updates {

namespace {

using Op = actions::UpdateOperation;
namespace firmware = os_actions::firmware;

// Status_pass uses this to tell a pending operation of this pane from one that belongs elsewhere.
constexpr std::string_view key_prefix = "settings.update-operation:";
// Flags that stand for a press, not for a setting. Seed and write_request clear them together, so
// a press left over from earlier is not taken for a new one.
constexpr std::string_view one_shot_keys[] = {keys::check, keys::restart, keys::review, keys::rollback, keys::cancel_review,
                                              keys::firmware_refresh, keys::firmware_install};

std::string operation_key(const Op& operation) { return actions::operation_key(actions::update_operation_id, operation); }

bool skipped(const std::vector<std::string>& keys, std::string_view key)
{
    return std::ranges::find(keys, key) != keys.end();
}

// A text control's value, rewritten only when it differs.
void put_text(collab_doc::Document& form, std::string_view key, std::string_view text)
{
    if (fields::read_text(form, key) == text)
        return;
    (void)form.put(collab_doc::ObjId{}, key, std::string(text));
}

// Names the operations that run through start_change and so compete for change_. The update check
// and the firmware work have slots of their own and may run beside a change; opening the rollback
// review changes nothing on the machine.
bool changes_machine(const Op& operation)
{
    return std::holds_alternative<Op::SetAutomatic>(operation.value) ||
           std::holds_alternative<Op::SetSchedule>(operation.value) ||
           std::holds_alternative<Op::SetMetered>(operation.value) ||
           std::holds_alternative<Op::Rollback>(operation.value) || std::holds_alternative<Op::Restart>(operation.value);
}

// A text from the firmware service, as it may be shown.
std::string widgets_text(std::string_view text)
{
    return widgets::sanitize_text(widgets::decode_utf8_lossy(text), 512);
}

TriState tri(bool value) { return value ? TriState::On : TriState::Off; }

// The updates on offer, then the history; a service that could not be
// reached for the first is not asked for the second.
FirmwareReading read_firmware(firmware::Firmware* service)
{
    FirmwareReading out;
    if (service == nullptr) {
        out.updates = vesk::fail(vesk::ErrorKind::Absent, "the firmware service is not available");
        out.history = std::unexpected(out.updates.error());
        return out;
    }
    out.updates = service->get_firmware_updates();
    // Asking a service that could not be reached a second time would cost another wait for the
    // same answer, so its error is copied. After other errors the history is still asked for, as
    // it may succeed by itself.
    if (!out.updates && out.updates.error().unreachable())
        out.history = std::unexpected(out.updates.error());
    else
        out.history = service->get_firmware_history();
    return out;
}

} // namespace

// A history that could not be read counts as nothing awaiting a restart; testing it first also
// keeps the error case from being dereferenced.
bool MachineReading::firmware_awaits_restart() const
{
    return firmware_history && std::ranges::any_of(*firmware_history, [](const auto& entry) {
        return entry.awaiting_restart;
    });
}

// Gives the next state without changing `now`. With the bar at 40, a report of 0 or 30 leaves 40,
// 55 gives 55 and 120 gives 100. From a state that is not running, counting starts at 0. The
// message is replaced in each case, even when the percentage stays.
InstallProgress progress_after(const InstallProgress& now, std::string_view message, std::uint8_t percent)
{
    const auto* running = std::get_if<InstallRunning>(&now);
    const std::uint8_t current = running != nullptr ? running->percent : 0;
    // A report of 0 % says nothing about how far it got, and the bar never
    // moves back.
    const std::uint8_t shown = percent == 0 ? current : std::max(current, std::min<std::uint8_t>(percent, 100));
    return InstallRunning{widgets_text(message), shown};
}

// Builds the sources for the real machine. `services` may be null: the firmware pointer then stays
// empty and the clock answers "Unknown". The closures hold shared pointers and copies, not
// `services` itself, so a worker can call them after that object has gone.
UpdateSources UpdateSources::from_services(const os_actions::Services* services)
{
    UpdateSources sources;
    if (services != nullptr)
        sources.firmware = services->firmware;
    auto paths = vesk::SystemPaths::from_environment();
    sources.backend = std::make_shared<SystemUpdateBackend>(sources.firmware, paths);
    sources.os_information = [paths] { return load_os_information(paths); };
    sources.update_status = [](const std::optional<std::string>& label) { return load_update_status(label); };
    std::shared_ptr<os_actions::time::Time> time = services != nullptr ? services->time : nullptr;
    sources.clock = [time] {
        auto text = time ? time_date::current_date_time_text(*time) : std::string();
        return text.empty() ? std::string("Unknown") : text;
    };
    sources.restart = [] { return restart_system(); };
    sources.load_prefs = [] { return prefs::in_force().updates; };
    sources.write_prefs = [](const prefs::MemberChanges<prefs::UpdatePrefs>& changes)
        -> vesk::Result<prefs::Written<prefs::UpdatePrefs>> {
        // The path is looked up at the time of the write, and without one the write fails instead
        // of picking a place of its own.
        auto path = prefs::settings_path();
        if (!path)
            return vesk::fail("no configuration folder is known");
        return prefs::write_members(*path, changes);
    };
    return sources;
}

UpdatesModel::UpdatesModel(UpdateSources sources)
    : sources_(std::move(sources)), wake_slot_(std::make_shared<WakeSlot>())
{
    // A job of the page's own (the review of a rollback) answers without
    // anything else waking the window.
    prefs_worker_.set_wake([slot = wake_slot_] { slot->wake(); });
    // The stored preferences stand in until the machine has been read; take_reading then replaces
    // auto_update with the timer's state when that is known.
    if (sources_.load_prefs)
        prefs_ = sources_.load_prefs();
    // The baseline that handle_automatic compares the form with. It holds defaults until seed
    // copies prefs_ into it along with the form's first values.
    applied_ = prefs::UpdatePrefs{};
    // Exists only with a firmware service, so sync and take_firmware_reading test the optional
    // before using it.
    if (sources_.firmware)
        firmware_recovery_.emplace(
            answered([firmware = sources_.firmware] { return firmware->get_firmware_updates(); }),
            sources_.firmware->presence(), wake_slot_);
}

// Called by every sync but starts the reading once, guarded by reading_started_. The closure
// copies the sources and fills a MachineReading of its own, so the worker does not touch the
// model.
void UpdatesModel::start_reading()
{
    if (reading_started_)
        return;
    reading_started_ = true;
    auto work = [backend = sources_.backend, os = sources_.os_information, status = sources_.update_status] {
        MachineReading reading;
        if (os)
            reading.os = os();
        if (backend) {
            reading.automatic = backend->automatic_updates_state();
            // Read before the status, because the protection text in it names this image.
            reading.rollback_label = backend->rollback_image_label();
            reading.schedule = backend->update_schedule();
            reading.metered = tri(backend->metered_downloads_allowed());
        }
        if (status)
            reading.status = status(reading.rollback_label);
        return reading;
    };
    auto started = start_job<MachineReading>("vesk-update-read", std::move(work), [slot = wake_slot_] { slot->wake(); });
    if (started) {
        reading_job_.emplace(std::move(*started));
    } else {
        // An empty reading is put in place so that sync can go on. Without it sync would return
        // early from then on and commands would stay in their cell.
        reading_.emplace();
        reading_->os.name = std::string(fallback_os_name);
        message_ = widgets::Message::error("The update status could not be read: " + started.error().text);
    }
    start_firmware_reading();
}

// Runs apart from the main reading, so a slow firmware service does not hold up the rest of the
// pane. A new job takes the place of one still running: the old receiver is dropped, and its late
// answer with it.
void UpdatesModel::start_firmware_reading()
{
    auto started = start_job<FirmwareReading>(
        "vesk-firmware-read", [firmware = sources_.firmware] { return read_firmware(firmware.get()); },
        [slot = wake_slot_] { slot->wake(); });
    if (started) {
        firmware_job_.emplace(std::move(*started));
        return;
    }
    firmware_job_.reset();
    // The failure is stored as the listing's result, in both halves, so the pane has a reason to
    // show in place of the lists.
    if (reading_) {
        reading_->firmware_updates = vesk::fail("the firmware listing could not start: " + started.error().text);
        reading_->firmware_history = std::unexpected(reading_->firmware_updates.error());
    }
}

void UpdatesModel::take_firmware_reading()
{
    // The answer is stored inside reading_, so it waits in the job's channel until that exists.
    if (!firmware_job_ || !reading_)
        return;
    std::optional<FirmwareReading> message;
    switch (firmware_job_->try_receive(message)) {
    case JobReceiver<FirmwareReading>::Look::Waiting:
        return;
    case JobReceiver<FirmwareReading>::Look::Arrived:
        firmware_listed_ = true;
        reading_->firmware_updates = std::move(message->updates);
        reading_->firmware_history = std::move(message->history);
        if (firmware_recovery_) {
            const auto& updates = reading_->firmware_updates;
            // Only an unreachable service is passed on as a failure to recover from. A service
            // that answered with some other error is there, so it counts as reachable and follow
            // gets no text.
            firmware_recovery_->follow(!updates && updates.error().unreachable() ? std::optional(updates.error().text)
                                                                                 : std::nullopt);
        }
        break;
    case JobReceiver<FirmwareReading>::Look::WorkerGone:
        firmware_listed_ = true;
        reading_->firmware_updates = vesk::fail("the firmware listing stopped");
        reading_->firmware_history = std::unexpected(reading_->firmware_updates.error());
        break;
    }
    // The job is let go once it has answered or stopped. This also releases an install command,
    // which command_waits and handle_firmware_install hold back while the job exists.
    firmware_job_.reset();
    rebuild_ = true;
}

// Keeps an install command in its cell while the firmware listing runs, because the install uses
// the list that is still being read. The cell is looked at without taking the command, and other
// commands, or ones tagged for someone else, do not wait here.
bool UpdatesModel::command_waits(const FrameCells& cells) const
{
    if (!firmware_job_)
        return false;
    const auto waiting = cells.command_cell().get();
    const auto* operation = waiting.tag() == tag ? waiting.get_if<Op>() : nullptr;
    return operation != nullptr && std::holds_alternative<Op::InstallFirmware>(operation->value);
}

UpdatesModel::~UpdatesModel() = default;

// Running jobs hold the slot and not the function, so a new wake function also serves jobs that
// were started before it was set.
void UpdatesModel::set_wake(std::function<void()> wake)
{
    wake_slot_->set(std::move(wake));
}

bool UpdatesModel::wait_for_workers(std::chrono::milliseconds limit) const
{
    // One deadline covers the whole call. With a limit of 500 ms, a first worker that takes 200 ms
    // leaves 300 ms for the next, and once the time is up left() gives 0 and not a negative wait.
    auto deadline = std::chrono::steady_clock::now() + limit;
    auto left = [&] {
        return std::max(std::chrono::milliseconds(0), std::chrono::duration_cast<std::chrono::milliseconds>(
                                                          deadline - std::chrono::steady_clock::now()));
    };
    // The wait stands before "&& ended" in each step below, so a worker is still looked at after
    // an earlier one ran out of time.
    bool ended = true;
    if (reading_job_)
        ended = reading_job_->wait(left()) && ended;
    if (firmware_job_)
        ended = firmware_job_->wait(left()) && ended;
    if (check_)
        ended = check_->wait(left()) && ended;
    if (refresh_)
        ended = refresh_->wait(left()) && ended;
    if (change_)
        ended = change_->wait(left()) && ended;
    ended = prefs_worker_.wait_idle(left()) && ended;
    return ended;
}

// Runs one pass of the pane, and the order matters. Finished jobs are taken before the command, so
// a change that has just ended frees its slot for a command in the same pass. Seeding comes after
// them, so the form starts from what the machine reported, and status_pass comes last because a
// command may have altered the form.
void UpdatesModel::sync(collab_doc::Document& form, const FrameCells& cells, const std::vector<std::string>& control_keys)
{
    start_reading();
    take_reading();
    prefs_worker_.finish(cells);
    // Until the machine has been read there is nothing to compare a request
    // with: a command waits in its cell and is taken once the reading is in.
    if (!reading_)
        return;
    take_firmware_reading();
    // The firmware service answers otherwise than the failure shown: its
    // part is read afresh.
    if (!firmware_job_ && firmware_recovery_ && firmware_recovery_->take_change())
        start_firmware_reading();
    take_check(cells);
    take_refresh(cells);
    take_install_events(cells);
    take_change(form, cells);
    // Done once per time seed_pending_ is set. Repeating it in each pass would overwrite what the
    // user has just entered.
    if (seed_pending_) {
        seed(form);
        seed_pending_ = false;
    }
    if (!command_waits(cells))
        if (auto command = cells.take_command(tag))
            if (const auto* operation = command->get_if<Op>())
                take_command(form, cells, *operation);
    status_pass(form, cells, control_keys);
}

// Turns the first reading into reading_, which lets the rest of sync run. A worker that ended
// without an answer still yields a reading, with the fallback name and an error message, so the
// pane does not wait for ever.
void UpdatesModel::take_reading()
{
    if (!reading_job_)
        return;
    std::optional<MachineReading> message;
    switch (reading_job_->try_receive(message)) {
    case JobReceiver<MachineReading>::Look::Waiting:
        return;
    case JobReceiver<MachineReading>::Look::Arrived:
        reading_ = std::move(message);
        break;
    case JobReceiver<MachineReading>::Look::WorkerGone:
        reading_.emplace();
        reading_->os.name = std::string(fallback_os_name);
        message_ = widgets::Message::error("The update status could not be read: worker stopped");
        break;
    }
    reading_job_.reset();
    // The timer's real state wins over the stored preference: stored on with the timer off gives
    // off. An unknown state leaves the stored value, since there is nothing better to show.
    if (reading_->automatic != TriState::Undetermined)
        prefs_.auto_update = reading_->automatic == TriState::On;
    rebuild_ = true;
}

// Takes the answer of the update check. The readings are replaced only when the check succeeded,
// so a failure leaves the earlier facts on the page beside its message. Each ending sends one
// outcome under the Check key, which is what a waiting caller looks for.
void UpdatesModel::take_check(const FrameCells& cells)
{
    if (!check_)
        return;
    std::optional<vesk::Result<CheckResult>> message;
    std::optional<JobScope> job;
    auto look = check_->try_receive(message, job);
    if (look == JobReceiver<vesk::Result<CheckResult>>::Look::Waiting)
        return;
    // Frees the slot before the outcome is worked out, so a failed check can be asked for again.
    // The answer is already in `message` and does not depend on the receiver.
    check_.reset();
    rebuild_ = true;
    const Op check{Op::Check{}};
    if (look == JobReceiver<vesk::Result<CheckResult>>::Look::WorkerGone) {
        message_ = widgets::Message::error("Updates could not be checked: worker stopped");
        report(cells, check, Outcome::failure("update check worker stopped"));
        return;
    }
    if (!*message) {
        std::string text = "Updates could not be checked: " + message->error().text;
        message_ = widgets::Message::error(text);
        report(cells, check, Outcome::failure(std::move(text)));
        return;
    }
    // The first star opens the optional, which Arrived has filled; the second opens the Result,
    // tested just above.
    auto& result = **message;
    reading_->os = std::move(result.os);
    reading_->rollback_label = std::move(result.rollback_label);
    reading_->status = std::move(result.status);
    const std::string now = sources_.clock ? sources_.clock() : std::string("Unknown");
    // The same time goes into both copies, so the stored preferences and the baseline do not
    // differ by it.
    prefs_.last_checked = now;
    applied_.last_checked = now;
    message_.reset();
    // Only last_checked is named in the change, so a check does not write the automatic-update
    // preference as well.
    save_prefs(prefs::MemberChanges<prefs::UpdatePrefs>{}.set(&prefs::UpdatePrefs::last_checked, now));
    report(cells, check, job->done("Update check finished."));
}

// Takes the answer of the firmware refresh. Both ways of failing, a stopped worker and an error
// from the service, are brought to one text first, so they share the handling below; an empty text
// means the lists arrived.
void UpdatesModel::take_refresh(const FrameCells& cells)
{
    if (!refresh_)
        return;
    std::optional<vesk::Result<FirmwareLists>> message;
    std::optional<JobScope> job;
    auto look = refresh_->try_receive(message, job);
    if (look == JobReceiver<vesk::Result<FirmwareLists>>::Look::Waiting)
        return;
    refresh_.reset();
    rebuild_ = true;
    const Op refresh{Op::RefreshFirmware{}};
    std::string error = look == JobReceiver<vesk::Result<FirmwareLists>>::Look::WorkerGone
                            ? std::string("firmware refresh worker stopped")
                            : (*message ? std::string() : message->error().text);
    if (!error.empty()) {
        // The older lists give way to the error. Handle_firmware_install reads the same result, so
        // after a failed refresh it refuses with this reason instead of installing from a list
        // that may be out of date.
        reading_->firmware_updates = vesk::fail(error);
        reading_->firmware_history = vesk::fail(error);
        std::string text = "Firmware metadata could not be refreshed: " + error;
        message_ = widgets::Message::error(text);
        report(cells, refresh, Outcome::failure(std::move(text)));
        return;
    }
    reading_->firmware_updates = std::move((*message)->updates);
    reading_->firmware_history = std::move((*message)->history);
    // A listing asked before the refresh would show the older state.
    firmware_job_.reset();
    message_.reset();
    report(cells, refresh, job->done("Firmware metadata refreshed."));
}

// Works through the install events that have arrived by now, so several progress reports may pass
// in one call and the last one is what shows. It stops at a final event, at an empty queue, or
// when the service has closed the queue without a final event. The install_ state and the outcome
// are set here and nowhere in the worker.
void UpdatesModel::take_install_events(const FrameCells& cells)
{
    bool ended = false;
    while (install_events_ && !ended) {
        auto event = JobAnswers::try_receive(*install_events_);
        if (!event) {
            // The service ended without a last word: nothing more will come.
            if (install_events_->drained()) {
                install_ = InstallIdle{};
                std::string text = "Firmware installation failed: the firmware service stopped reporting";
                message_ = widgets::Message::error(text);
                report(cells, Op{Op::InstallFirmware{}}, Outcome::failure(std::move(text)));
                ended = true;
            }
            // Nothing more has arrived. The receiver is kept for the next pass unless the queue
            // was drained, in which case `ended` is set and it is dropped below.
            break;
        }
        rebuild_ = true;
        std::visit(
            [&](auto& value) {
                using E = std::decay_t<decltype(value)>;
                if constexpr (std::is_same_v<E, firmware::Preparing>) {
                    install_ = InstallRunning{"Preparing " + std::to_string(value.count) + " update(s)\u2026", 0};
                } else if constexpr (std::is_same_v<E, firmware::Progress>) {
                    // The previous state goes in with the new report, as progress_after needs it
                    // to keep the bar from moving back.
                    install_ = progress_after(install_, value.message, value.percent);
                } else if constexpr (std::is_same_v<E, firmware::Finished>) {
                    install_ = InstallFinished{value.restart_needed};
                    message_ = widgets::Message::success(value.restart_needed
                                                 ? "Firmware installation finished. Restart to activate the update."
                                                 : "Firmware installation finished successfully.");
                    // What is offered and what waits for a restart now is
                    // the service's to tell, read off this thread.
                    start_firmware_reading();
                    report(cells, Op{Op::InstallFirmware{}}, event->scope.done("Firmware installation finished."));
                    ended = true;
                } else {
                    // The remaining kind of event is the failure. The state goes back to idle, and
                    // the service's error text is cleaned before it becomes part of the message.
                    install_ = InstallIdle{};
                    std::string text = "Firmware installation failed: " + widgets_text(value.error);
                    message_ = widgets::Message::error(text);
                    report(cells, Op{Op::InstallFirmware{}}, Outcome::failure(std::move(text)));
                    ended = true;
                }
            },
            event->value);
    }
    // Dropped after the loop and not inside the visitor, because the loop still reads from the
    // receiver. With it gone, refresh and install requests are accepted again.
    if (ended)
        install_events_.reset();
}

// Finishes whichever machine change was running. Its branches first settle what the machine now
// reports, then correct the form and the baseline, and then report the outcome under the operation
// that started the job. Putting the form right is part of the work: a control left at a refused
// value would look like a fresh request to the handlers.
void UpdatesModel::take_change(collab_doc::Document& form, const FrameCells& cells)
{
    if (!change_)
        return;
    std::optional<ChangeResult> message;
    std::optional<JobScope> job;
    auto look = change_->try_receive(message, job);
    if (look == JobReceiver<ChangeResult>::Look::Waiting)
        return;
    change_.reset();
    // Start_change fills change_op_ together with change_, so a value is there whenever a job was.
    // Taking it out leaves both empty for the next change.
    const Op operation = *std::exchange(change_op_, std::nullopt);
    message_.reset();
    rebuild_ = true;
    if (look == JobReceiver<ChangeResult>::Look::WorkerGone) {
        // A stopped worker is turned into a failed change that carries the values already known.
        // The branches below then need no case of their own for it, and storing result.automatic
        // leaves the reading as it was.
        message = ChangeResult{vesk::fail("the worker stopped"), reading_->automatic, reading_->schedule,
                               reading_->metered, reading_->rollback_label};
    }
    ChangeResult& result = *message;
    std::visit(
        [&](const auto& value) {
            using V = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<V, Op::SetAutomatic>) {
                reading_->automatic = result.automatic;
                if (!result.done) {
                    vesk::log::warn({.message = "automatic updates could not be changed",
                                     .error = result.done.error().text,
                                     .op = "set_update_timer"});
                    // When the timer cannot be read after a failure, prefs_ still holds the value
                    // from before the request, as handle_automatic altered applied_ alone.
                    const bool effective = result.automatic == TriState::Undetermined
                                               ? prefs_.auto_update
                                               : result.automatic == TriState::On;
                    prefs_.auto_update = effective;
                    // Handle_automatic set the baseline to the requested value when it started the
                    // job. It must go back together with the form, or the difference between them
                    // would start the same change again.
                    applied_.auto_update = effective;
                    fields::put_bool(form, keys::automatic, effective);
                    std::string text = "Automatic updates could not be changed: " + result.done.error().text;
                    message_ = widgets::Message::error(text);
                    report(cells, operation, Outcome::failure(std::move(text)));
                    return;
                }
                // Success of the command is not taken as proof. If on was asked for and the timer
                // reads off afterwards, `effective` is off, the pane says so and the outcome is a
                // failure. The request is believed only when the state cannot be read.
                const bool effective =
                    result.automatic == TriState::Undetermined ? value.enabled : result.automatic == TriState::On;
                prefs_.auto_update = effective;
                if (effective != value.enabled) {
                    // What the machine kept is what the pane shows and compares with.
                    applied_.auto_update = effective;
                    fields::put_bool(form, keys::automatic, effective);
                    message_ = widgets::Message::error(std::string("Automatic updates are still ") +
                                                       (effective ? "on" : "off") +
                                                       ". The system did not accept the change.");
                }
                // What is saved is the state in force, not the one asked for, so the preference
                // agrees with the machine even after a change it did not accept.
                save_prefs(prefs::MemberChanges<prefs::UpdatePrefs>{}.set(&prefs::UpdatePrefs::auto_update, effective));
                if (effective != value.enabled)
                    report(cells, operation, Outcome::failure("the system did not accept the automatic-update timer change"));
                else
                    report(cells, operation,
                           result.already ? job->already("The automatic-update timer was already selected.")
                                          : job->done("Automatic-update timer changed."));
            } else if constexpr (std::is_same_v<V, Op::SetSchedule>) {
                if (!result.done) {
                    std::string text = "Download schedule could not be changed: " + result.done.error().text;
                    message_ = widgets::Message::error(text);
                    report(cells, operation, Outcome::failure(std::move(text)));
                    // Reading_ still holds the old schedule. Writing it back removes the
                    // difference that handle_schedule would otherwise take for a new request.
                    if (reading_->schedule)
                        put_text(form, keys::schedule, *reading_->schedule);
                    return;
                }
                // This is the label the worker read back after the change, or the requested one if
                // it was already in force. The form follows it, so the control shows the policy
                // and not merely the wish.
                reading_->schedule = result.schedule;
                if (reading_->schedule)
                    put_text(form, keys::schedule, *reading_->schedule);
                report(cells, operation,
                       result.already ? job->already("The update schedule was already selected.")
                                      : job->done("Update schedule changed."));
            } else if constexpr (std::is_same_v<V, Op::SetMetered>) {
                if (!result.done) {
                    std::string text = "Metered-network policy could not be changed: " + result.done.error().text;
                    message_ = widgets::Message::error(text);
                    report(cells, operation, Outcome::failure(std::move(text)));
                    if (reading_->metered != TriState::Undetermined)
                        fields::put_bool(form, keys::metered, reading_->metered == TriState::On);
                    return;
                }
                // The worker read the policy again after changing it, so the control follows the
                // result even where it differs from the request.
                reading_->metered = result.metered;
                if (reading_->metered != TriState::Undetermined)
                    fields::put_bool(form, keys::metered, reading_->metered == TriState::On);
                report(cells, operation,
                       result.already ? job->already("The metered-network policy was already selected.")
                                      : job->done("Metered-network policy changed."));
            } else if constexpr (std::is_same_v<V, Op::Rollback>) {
                // A failed rollback returns before the confirmation is closed, so the question
                // stays open with the error and can be answered again.
                if (!result.done) {
                    vesk::log::warn(
                        {.message = "rollback failed", .error = result.done.error().text, .op = "rollback"});
                    std::string text = "Rolling back failed: " + result.done.error().text;
                    message_ = widgets::Message::error(text);
                    report(cells, operation, Outcome::failure(std::move(text)));
                    return;
                }
                confirmation_open_ = false;
                message_ = widgets::Message::success(
                    "Done. The previous image is what this machine will boot next. Restart when you are ready "
                    "\u2014 nothing has been removed, so this is reversible.");
                reading_->rollback_label = result.rollback_label;
                report(cells, operation, job->done("Previous system image selected for next boot."));
            } else if constexpr (std::is_same_v<V, Op::Restart>) {
                if (!result.done) {
                    vesk::log::warn(
                        {.message = "restart & update failed", .error = result.done.error().text, .op = "reboot"});
                    std::string text = "Restarting into the staged update failed: " + result.done.error().text;
                    message_ = widgets::Message::error(text);
                    report(cells, operation, Outcome::failure(std::move(text)));
                    return;
                }
                // Remembered so that a later restart request is answered as already accepted and
                // does not call the restart program a second time.
                restart_requested_ = true;
                message_ = widgets::Message::success("The system accepted the restart.");
                report(cells, operation,
                       result.already ? job->already("restart command already accepted by the system")
                                      : job->done("restart command accepted by the system"));
            }
        },
        operation.value);
}

// Gives the controls their first values from the reading. A schedule or metered policy that is not
// known is left unwritten, and the handlers for those two ignore the control in that case.
void UpdatesModel::seed(collab_doc::Document& form)
{
    fields::put_bool(form, keys::automatic, prefs_.auto_update);
    for (auto key : one_shot_keys)
        fields::put_bool(form, key, false);
    if (reading_->schedule)
        put_text(form, keys::schedule, *reading_->schedule);
    if (reading_->metered != TriState::Undetermined)
        fields::put_bool(form, keys::metered, reading_->metered == TriState::On);
    // With form and baseline equal, the first look at the automatic switch finds no difference and
    // starts no change.
    applied_ = prefs_;
}

// Expresses an operation as form state, so a command and a press on the page go through the same
// handlers. The controls are first set to their known values and the one that belongs to the
// operation is written last; in the other order the reset would wipe the request out. Keys in
// `skip` are left out of the reset, which keeps values that are not this method's to overwrite.
void UpdatesModel::write_request(collab_doc::Document& form, const Op& operation, const std::vector<std::string>& skip)
{
    for (auto key : one_shot_keys)
        fields::put_bool(form, key, false);
    if (!skipped(skip, keys::automatic))
        fields::put_bool(form, keys::automatic, prefs_.auto_update);
    if (reading_->schedule && !skipped(skip, keys::schedule))
        put_text(form, keys::schedule, *reading_->schedule);
    if (reading_->metered != TriState::Undetermined && !skipped(skip, keys::metered))
        fields::put_bool(form, keys::metered, reading_->metered == TriState::On);
    // The last branch is SetMetered, the one kind not named before it. A new kind of operation
    // would land there too, and compiles only if it has an `allowed` member.
    std::visit(
        [&](const auto& value) {
            using V = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<V, Op::Check>)
                fields::put_bool(form, keys::check, true);
            else if constexpr (std::is_same_v<V, Op::Restart>)
                fields::put_bool(form, keys::restart, true);
            else if constexpr (std::is_same_v<V, Op::ReviewRollback>)
                fields::put_bool(form, keys::review, true);
            else if constexpr (std::is_same_v<V, Op::Rollback>)
                fields::put_bool(form, keys::rollback, true);
            else if constexpr (std::is_same_v<V, Op::RefreshFirmware>)
                fields::put_bool(form, keys::firmware_refresh, true);
            else if constexpr (std::is_same_v<V, Op::InstallFirmware>)
                fields::put_bool(form, keys::firmware_install, true);
            else if constexpr (std::is_same_v<V, Op::SetAutomatic>)
                fields::put_bool(form, keys::automatic, value.enabled);
            else if constexpr (std::is_same_v<V, Op::SetSchedule>)
                put_text(form, keys::schedule, value.schedule);
            else
                fields::put_bool(form, keys::metered, value.allowed);
        },
        operation.value);
}

// Carries out an operation from the command cell by writing it into the form and running the
// handlers. A second machine change is refused at once, before the form is touched, so the
// controls keep showing the change that is under way.
void UpdatesModel::take_command(collab_doc::Document& form, const FrameCells& cells, const Op& operation)
{
    const std::string key = operation_key(operation);
    if (change_ && changes_machine(operation)) {
        fail(cells, operation, "another update change is still running; try again when it has finished");
        return;
    }
    write_request(form, operation);
    run_handlers(form, cells);
    // Every taken command ends with an outcome. One the handlers had nothing
    // to act on (a policy this machine does not report) fails plainly rather
    // than leave its caller waiting.
    if (cells.pending_with(key) && !working_on(key)) {
        std::string sentence = "Settings could not carry out this update request";
        if (std::holds_alternative<Op::SetSchedule>(operation.value))
            sentence = "the download schedule is unavailable on this machine";
        else if (std::holds_alternative<Op::SetMetered>(operation.value))
            sentence = "the metered-network policy is unavailable on this machine";
        report(cells, operation, Outcome::failure(std::move(sentence)));
    }
}

// Handles what the form and the status cell ask for after the command has been dealt with. Without
// a status cell the form itself is the request and the handlers read it directly. With one, a
// pending key of this pane is decoded back into its operation and run, unless its job is already
// at work.
void UpdatesModel::status_pass(collab_doc::Document& form, const FrameCells& cells,
                               const std::vector<std::string>& control_keys)
{
    // Backing out of the rollback question is the view's own: no request,
    // no change; a rollback already running goes on.
    if (fields::take_flag(form, keys::cancel_review) && confirmation_open_ && !change_) {
        // The flag is read first in the condition, so a press is used up even when there was no
        // open question to close.
        confirmation_open_ = false;
        rebuild_ = true;
    }
    if (!cells.status_attached()) {
        run_handlers(form, cells);
        return;
    }
    const auto status = cells.status_cell().get();
    if (const auto* pending = std::get_if<OperationStatus::Pending>(&status.value);
        pending != nullptr && pending->key.starts_with(key_prefix)) {
        if (auto operation = actions::operation_from_key<Op>(pending->key)) {
            // Work this pane started for the same request reports when it
            // ends; running the request again would refuse it as a second one.
            if (working_on(pending->key))
                return;
            write_request(form, *operation);
            run_handlers(form, cells);
            return;
        }
    }
    // No request of this pane is pending, so the flags for presses are cleared and the handlers
    // are not run in this pass. Naming the current automatic value as the operation gives
    // write_request something to write that asks for nothing new.
    write_request(form, Op{Op::SetAutomatic{prefs_.auto_update}}, control_keys);
}

// Says whether a job in hand will report under this key. The key covers the whole operation and
// not just its slot, so a running change does not answer for a different one that happens to be
// pending.
bool UpdatesModel::working_on(std::string_view key) const
{
    return (check_ && key == operation_key(Op{Op::Check{}})) ||
           (refresh_ && key == operation_key(Op{Op::RefreshFirmware{}})) ||
           (install_events_ && key == operation_key(Op{Op::InstallFirmware{}})) ||
           (change_op_ && key == operation_key(*change_op_));
}

// The order decides which change wins if the form holds several: the last five look at change_
// before starting, so the first of them to start one holds the others back until it has finished.
void UpdatesModel::run_handlers(collab_doc::Document& form, const FrameCells& cells)
{
    handle_check(form, cells);
    handle_firmware_refresh(form, cells);
    handle_firmware_install(form, cells);
    handle_restart(form, cells);
    handle_automatic(form, cells);
    handle_schedule(form, cells);
    handle_metered(form, cells);
    handle_rollback(form, cells);
}

void UpdatesModel::report(const FrameCells& cells, const Op& operation, const Outcome& outcome) const
{
    (void)cells.report_outcome(operation_key(operation), outcome);
}

// Reports a failure without setting message_, so the sentence reaches whoever asked and the page
// keeps the message it had.
void UpdatesModel::fail(const FrameCells& cells, const Op& operation, std::string sentence)
{
    rebuild_ = true;
    report(cells, operation, Outcome::failure(std::move(sentence)));
}

void UpdatesModel::follow_stored(const prefs::UpdatePrefs& stored)
{
    // While a save of our own is on its way the stored document may still hold the older time, and
    // taking it would undo the newer one. An equal time is skipped to avoid a needless rebuild.
    if (saving_preferences() || stored.last_checked == prefs_.last_checked)
        return;
    // Whether updates come by themselves is the machine's to say, read from
    // it; what settings.json adds is when they were last looked for.
    prefs_.last_checked = stored.last_checked;
    applied_.last_checked = stored.last_checked;
    rebuild_ = true;
}

// Queues the write on prefs_worker_, with copies of the writer and the changes, so the caller does
// not wait for the disk. A failure is logged and nothing more: the machine change it belongs to
// has its own outcome, and the empty Finish adds no second one.
void UpdatesModel::save_prefs(prefs::MemberChanges<prefs::UpdatePrefs> changes)
{
    prefs_worker_.post([write = sources_.write_prefs, changes = std::move(changes)]() -> decltype(prefs_worker_)::Finish {
        auto written = write ? write(changes)
                             : vesk::Result<prefs::Written<prefs::UpdatePrefs>>(vesk::fail("no preference document"));
        if (!written)
            vesk::log::warn({.message = "failed to persist update prefs",
                             .error = written.error().text,
                             .op = "update_prefs_save"});
        return {};
    });
}

// Starts one machine change on its own thread. The caller must have checked that change_ is empty,
// as the five handlers that use it do; replacing a running job would lose its answer. The work
// gets the back end by reference while the closure holds a shared pointer, so it stays alive until
// the work returns.
void UpdatesModel::start_change(const FrameCells& cells, Op operation, std::string progress,
                                std::function<ChangeResult(UpdateBackend&)> work)
{
    rebuild_ = true;
    if (!sources_.backend) {
        fail(cells, operation, "the update service is not available");
        return;
    }
    auto started = start_job<ChangeResult>(
        "vesk-update-change", [backend = sources_.backend, work = std::move(work)] { return work(*backend); },
        [slot = wake_slot_] { slot->wake(); });
    if (!started) {
        fail(cells, operation, "the update change could not start: " + started.error().text);
        return;
    }
    // The job and its operation are set together, and only once the thread has started.
    // Take_change and working_on rely on that pairing.
    change_.emplace(std::move(*started));
    change_op_ = std::move(operation);
    message_ = widgets::Message::progress(std::move(progress));
}

// Starts the update check. The flag is taken before anything is decided, so one press gives one
// attempt, and a press during a running check is answered with a failure rather than queued.
void UpdatesModel::handle_check(collab_doc::Document& form, const FrameCells& cells)
{
    if (!fields::take_flag(form, keys::check))
        return;
    const Op check{Op::Check{}};
    rebuild_ = true;
    if (check_) {
        report(cells, check, Outcome::failure("an update check is already running"));
        return;
    }
    if (!sources_.backend) {
        message_ = widgets::Message::error("Updates could not be checked: the update service is not available");
        report(cells, check, Outcome::failure("the update service is not available"));
        return;
    }
    auto work = [backend = sources_.backend, os = sources_.os_information,
                 status = sources_.update_status]() -> vesk::Result<CheckResult> {
        // The service runs before the readings, so the name, the staged label and the previous
        // image describe the state it left behind.
        VESK_TRY_VOID(backend->run_update_service());
        CheckResult result;
        if (os)
            result.os = os();
        // The label is fetched first because the status text is built from it, as in the first
        // reading.
        result.rollback_label = backend->rollback_image_label();
        if (status)
            result.status = status(result.rollback_label);
        return result;
    };
    auto started = start_job<vesk::Result<CheckResult>>("vesk-update-check", std::move(work),
                                                        [slot = wake_slot_] { slot->wake(); });
    if (!started) {
        message_ = widgets::Message::error("Updates could not be checked: worker could not start");
        report(cells, check, Outcome::failure("update check worker could not start"));
        return;
    }
    check_.emplace(std::move(*started));
    // The pane says a check is under way, not how the last request ended.
    message_.reset();
}

// Asks the back end for fresh firmware lists on a worker. Refresh and install exclude each other:
// an install works from the list, which a refresh running beside it would replace.
void UpdatesModel::handle_firmware_refresh(collab_doc::Document& form, const FrameCells& cells)
{
    if (!fields::take_flag(form, keys::firmware_refresh))
        return;
    const Op refresh{Op::RefreshFirmware{}};
    rebuild_ = true;
    if (refresh_ || install_events_) {
        report(cells, refresh, Outcome::failure("firmware work is already in progress"));
        return;
    }
    if (!sources_.backend) {
        report(cells, refresh, Outcome::failure("the update service is not available"));
        return;
    }
    auto started = start_job<vesk::Result<FirmwareLists>>(
        "vesk-firmware-refresh", [backend = sources_.backend] { return backend->refresh_firmware(); },
        [slot = wake_slot_] { slot->wake(); });
    if (!started) {
        message_ = widgets::Message::error("Firmware metadata could not be refreshed: worker could not start");
        report(cells, refresh, Outcome::failure("firmware refresh worker could not start"));
        return;
    }
    refresh_.emplace(std::move(*started));
    message_.reset();
}

// Starts the installation of the listed updates. The listing job is tested before the flag, so
// while it runs the press is not used up. Progress then arrives through install_events_, which
// take_install_events reads in later passes.
void UpdatesModel::handle_firmware_install(collab_doc::Document& form, const FrameCells& cells)
{
    // What is installed is what the listing offers: the request waits for it.
    if (firmware_job_ || !fields::take_flag(form, keys::firmware_install))
        return;
    const Op install{Op::InstallFirmware{}};
    rebuild_ = true;
    if (refresh_ || install_events_) {
        message_ = widgets::Message::error("Firmware work is already in progress");
        report(cells, install, Outcome::failure("firmware work is already in progress"));
        return;
    }
    // Brings three reasons for not starting, a failed listing, no service and a refusal by the
    // service, to one result, so the message and the outcome are written once below. The listing
    // is tested first because the last line dereferences it.
    auto events = [&]() -> vesk::Result<firmware::InstallEvents> {
        if (!reading_->firmware_updates)
            return vesk::fail(reading_->firmware_updates.error().text);
        if (!sources_.firmware)
            return vesk::fail("the firmware service is not available");
        return sources_.firmware->start_firmware_install(*reading_->firmware_updates);
    }();
    if (!events) {
        std::string text = "Firmware upgrades could not be installed: " + events.error().text;
        message_ = widgets::Message::error(text);
        report(cells, install, Outcome::failure(std::move(text)));
        return;
    }
    install_events_.emplace(std::move(*events));
    // Shown until the first event replaces it; 0 is the starting point that progress_after counts
    // from.
    install_ = InstallRunning{"Preparing firmware transaction\u2026", 0};
    message_.reset();
}

// Asks for a restart through start_change, which keeps it from running beside another change. The
// flag is taken even when a change is running, so a press made then does not cause a restart once
// that change ends.
void UpdatesModel::handle_restart(collab_doc::Document& form, const FrameCells& cells)
{
    if (!fields::take_flag(form, keys::restart))
        return;
    const Op restart{Op::Restart{}};
    if (change_)
        return;
    // A restart the system accepted is not asked for again; the change job
    // answers that it is in hand.
    auto call = sources_.restart;
    start_change(cells, restart, "Restarting\u2026", [call, accepted = restart_requested_](UpdateBackend&) {
        ChangeResult result;
        result.already = accepted;
        // With an earlier restart accepted, the job skips the call and answers with `already` set.
        // The flag was copied when the job started, so the worker does not read the model.
        if (!accepted)
            result.done = call ? call() : vesk::Status(vesk::fail("the restart service is not available"));
        return result;
    });
}

// Starts a timer change for a request under this key or for a switch that differs from applied_.
// With the timer state unknown the switch alone starts nothing, as there is no sure value to
// compare it with.
void UpdatesModel::handle_automatic(collab_doc::Document& form, const FrameCells& cells)
{
    auto requested = fields::read_bool(form, keys::automatic);
    if (!requested || change_)
        return;
    const Op operation{Op::SetAutomatic{*requested}};
    // A request goes to the worker whatever the page shows; the form's value
    // alone asks only when it differs from a timer state that was read.
    const bool asked = cells.pending_with(operation_key(operation));
    if (!asked && (reading_->automatic == TriState::Undetermined || *requested == applied_.auto_update))
        return;
    // Moved to the requested value at once, so the same switch position is not asked for again,
    // even if the job cannot start. Take_change moves it back when the machine kept another state.
    applied_.auto_update = *requested;
    start_change(cells, operation,
                 *requested ? "Turning automatic updates on\u2026" : "Turning automatic updates off\u2026",
                 [enabled = *requested](UpdateBackend& backend) {
                     ChangeResult result;
                     // The timer is asked again here because the page's reading may be old. If it
                     // is already in the requested state, nothing is changed and the answer says
                     // so.
                     result.automatic = backend.automatic_updates_state();
                     if (result.automatic == (enabled ? TriState::On : TriState::Off)) {
                         result.already = true;
                         return result;
                     }
                     result.done = backend.set_automatic_updates(enabled);
                     // Read back after a failure too: take_change uses this state to put the
                     // switch where the timer really is.
                     result.automatic = backend.automatic_updates_state();
                     return result;
                 });
}

// Starts a change of the download schedule. Where the machine reports no schedule the control
// means nothing and is ignored; take_command then answers a command for it with a failure.
void UpdatesModel::handle_schedule(collab_doc::Document& form, const FrameCells& cells)
{
    if (!reading_->schedule || change_)
        return;
    auto requested = fields::read_text(form, keys::schedule);
    if (!requested)
        return;
    const Op operation{Op::SetSchedule{*requested}};
    // The page's reading may be older than the policy in force: a request
    // for the schedule it shows still goes to the worker, which decides.
    if (*requested == *reading_->schedule && !cells.pending_with(operation_key(operation)))
        return;
    // Only the three known labels go on to the back end; other text is answered here without
    // starting a thread.
    if (std::ranges::find(schedule_labels, *requested) == std::end(schedule_labels)) {
        report(cells, operation, Outcome::failure("unsupported update schedule"));
        return;
    }
    start_change(cells, operation, "Changing the download schedule to " + *requested + "\u2026",
                 [label = *requested](UpdateBackend& backend) {
                     ChangeResult result;
                     if (backend.update_schedule() == label) {
                         result.already = true;
                         result.schedule = label;
                         return result;
                     }
                     result.done = backend.set_update_schedule(label);
                     // Read back only after success. After a failure the field stays empty, and
                     // take_change restores the control from reading_ instead.
                     if (result.done)
                         result.schedule = backend.update_schedule();
                     return result;
                 });
}

// Works like handle_schedule, with an unknown state in the place of a missing schedule. If the
// policy reads On and the control says on, nothing starts, unless a request for just that value is
// pending; the worker then compares it with the policy in force.
void UpdatesModel::handle_metered(collab_doc::Document& form, const FrameCells& cells)
{
    if (reading_->metered == TriState::Undetermined || change_)
        return;
    auto requested = fields::read_bool(form, keys::metered);
    if (!requested)
        return;
    const Op operation{Op::SetMetered{*requested}};
    if (*requested == (reading_->metered == TriState::On) && !cells.pending_with(operation_key(operation)))
        return;
    start_change(cells, operation, "Changing the metered-network policy\u2026",
                 [allowed = *requested](UpdateBackend& backend) {
                     ChangeResult result;
                     if (backend.metered_downloads_allowed() == allowed) {
                         result.already = true;
                         result.metered = tri(allowed);
                         return result;
                     }
                     result.done = backend.set_metered_downloads(allowed);
                     if (result.done)
                         result.metered = tri(backend.metered_downloads_allowed());
                     return result;
                 });
}

// Has two steps: a review press opens the question, and a separate rollback press starts the
// change. Only the second one touches the machine, so a review is answered even while another
// change is running.
void UpdatesModel::handle_rollback(collab_doc::Document& form, const FrameCells& cells)
{
    // The details open in the frame of the press, so the question takes
    // the place of "Roll back…" with the keyboard on it; the answer comes
    // from the job behind the preference writes, so a review asked after a
    // change never overtakes that change's answer.
    if (fields::take_flag(form, keys::review)) {
        confirmation_open_ = true;
        message_.reset();
        rebuild_ = true;
        prefs_worker_.post([model = this](const JobScope& job) -> decltype(prefs_worker_)::Finish {
            return [model, job](const FrameCells& cells) {
                model->report(cells, Op{Op::ReviewRollback{}}, job.done("Rollback details opened."));
            };
        });
    }
    // The running change is tested first, so the rollback flag stays in the form and is not used
    // up while the slot is taken.
    if (change_ || !fields::take_flag(form, keys::rollback))
        return;
    start_change(cells, Op{Op::Rollback{}}, "Rolling back to the previous image\u2026", [](UpdateBackend& backend) {
        ChangeResult result;
        result.done = backend.roll_back();
        // Asked again because a rollback can change which image counts as the previous one.
        // Take_change stores the new label only when the rollback succeeded.
        result.rollback_label = backend.rollback_image_label();
        return result;
    });
}

} // namespace settings::panes::updates
