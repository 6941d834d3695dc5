#pragma once

// The state of the Displays pane and what it does in a synchronisation:
// the worker replies, the snapshot watch, the form refresh, the command
// intake and the pending read-back, and the handlers for brightness, the
// display preferences, the output arrangement and the confirm-or-revert
// change. Widgets live in the view; this part reads and writes the form,
// the machine and the cells.

#include <chrono>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "actions/display_operation.hpp"
#include "collab_doc/document.hpp"
#include "widgets/message.hpp"
#include "panes/shared/device_local_frame.hpp"
#include "panes/shared/one_shot.hpp"
#include "panes/shared/service_worker.hpp"
#include "panes/displays/display_environment.hpp"
#include "panes/displays/display_options.hpp"
#include "section_actions/device/display_sound_workers.hpp"

namespace settings::panes::display {

using settings_store::hardware::DisplayTransaction;

// What the pane says, and a brightness request fails with, when the
// backlight's level could not be read.
inline constexpr std::string_view brightness_unavailable_text = "Brightness is unavailable on this device";

class DisplayModel {
public:
    static constexpr DeviceLocalCommand::Tag tag = DeviceLocalCommand::Tag::Displays;
    using Clock = std::chrono::steady_clock;

    // Reads the outputs, the layout in force and the preferences, and starts
    // the probe and the brightness worker.
    explicit DisplayModel(DisplayEnvironment environment);
    ~DisplayModel();
    DisplayModel(const DisplayModel&) = delete;
    DisplayModel& operator=(const DisplayModel&) = delete;

    // One synchronisation on the pane's form at the frame's time;
    // `control_keys` are the keys the page's controls wrote into the form
    // since the last one.
    void sync(collab_doc::Document& form, const FrameCells& cells, Clock::time_point now,
              const std::vector<std::string>& control_keys);

    const std::vector<LiveOutput>& outputs() const { return outputs_; }
    const DisplayConfig& layout() const { return layout_; }
    const std::optional<DisplayConfig>& staged() const { return staged_; }
    // The staged layout, else the one in force.
    const DisplayConfig& shown_layout() const { return staged_ ? *staged_ : layout_; }
    const prefs::DisplayPrefs& loaded_prefs() const { return loaded_prefs_; }
    const prefs::DisplayPrefs& applied_prefs() const { return applied_prefs_; }
    bool has_ambient_light_sensor() const { return sensor_.value_or(false); }
    // Why the light sensor service could not say whether there is a sensor.
    std::optional<std::string> sensor_unread() const
    {
        return sensor_ ? std::nullopt : std::optional(sensor_.error().text);
    }
    // The backlight's level as read or last applied; none until the probe
    // has read it, and for good when it could not.
    const std::optional<float>& current_brightness() const { return current_brightness_; }
    // The probe has answered and the level could not be read.
    bool brightness_unavailable() const { return !probe_ && !current_brightness_; }
    bool brightness_in_flight() const { return in_flight_; }
    // Why the backlight could not be changed; while set, the level is not
    // offered for change again.
    const std::optional<std::string>& brightness_refused() const { return brightness_refused_; }
    const std::optional<DisplayTransaction>& transaction() const { return transaction_; }
    // Whole seconds left before the transaction's deadline (a started second
    // counts whole); 0 when it has passed or there is none.
    std::uint64_t seconds_left() const;
    // What the last change came to, of the kind that says how to show it.
    const std::optional<widgets::Message>& message() const { return status_line_; }
    std::optional<std::string> status_line() const { return widgets::text_of(status_line_); }
    bool status_failed() const { return status_line_ && status_line_->is_error(); }

    // A change the store is still carrying out, whose end a frame must
    // pick up (the workers' replies wake the loop themselves).
    bool wants_frames() const;
    // The loop's wake, for the probe's and the brightness worker's replies.
    void set_wake(const vesk_ui::WakeHandle& handle) { wake_->set(handle); }
    bool probing() const { return probe_.has_value(); }
    // While a change awaits confirmation: the time until the countdown
    // shows the next second (the pane asks to be woken then).
    std::optional<std::chrono::milliseconds> until_next_tick() const;
    // Reads and clears the rebuild flag.
    bool take_rebuild() { return std::exchange(rebuild_, false); }
    // Whether a change came to wait for the change card's button since the
    // last call: staged (Apply it), or applied and asking to be kept (Keep,
    // Revert now). The page brings that button into view once.
    bool take_change_to_answer() { return std::exchange(change_to_answer_, false); }
    // The "display" section as the window last read it from the document:
    // shown at the next synchronisation for every preference whose own
    // change is not on its way.
    void follow_stored(const prefs::DisplayPrefs& stored)
    {
        if (stored != applied_prefs_)
            read_prefs_ = stored;
    }
    // A preference change is on its way to the preference document: its
    // control shows the value asked for until the answer comes.
    bool saving_preference() const { return !saving_.empty(); }
    // For tests: waits up to `limit` until every preference change was
    // written; its answer is taken at the next synchronisation.
    bool wait_for_saves(std::chrono::milliseconds limit) const { return prefs_worker_.wait_idle(limit); }
    // A change of the layout (apply, keep, revert) is with the store: the
    // page says it is on its way.
    bool storing() const { return !store_keys_.empty() || store_changes_out_ > 0; }
    // For tests: waits up to `limit` until the store has answered every
    // look and change asked of it; the answers are taken at the next
    // synchronisation.
    bool wait_for_store(std::chrono::milliseconds limit) const { return store_worker_.wait_idle(limit); }
    // Until the outputs are first read (on the store worker), the page
    // shows and carries out nothing.
    bool awaits_first_snapshot() const { return !first_snapshot_in_; }

private:
    // Made before the workers, which hold it.
    std::shared_ptr<WakeSlot> wake_ = std::make_shared<WakeSlot>();
    using Operation = actions::DisplayOperation;
    using Key = std::optional<std::string>;

    void receive_brightness(collab_doc::Document& form, const FrameCells& cells);
    void receive_probe(collab_doc::Document& form, const FrameCells& cells);
    // Looks at the display snapshot on the store worker: its time, and the
    // outputs when that changed (or were never read).
    void look_at_snapshot();
    void check_snapshot(Clock::time_point now);
    void refresh_form(collab_doc::Document& form);
    void write_live_values(collab_doc::Document& form);
    void carry_out(collab_doc::Document& form, const FrameCells& cells, const Operation& operation,
                   const std::string& key);
    bool refuse_unknown_profile(const FrameCells& cells, const Operation& operation, const std::string& key);

    void apply_brightness(collab_doc::Document& form, const FrameCells& cells, const Key& key);
    // Sends the level to the brightness worker, or ends the request at once
    // when the level is in force or cannot be read.
    void request_brightness(collab_doc::Document& form, const FrameCells& cells, double value, const Key& key);
    // The display preferences the form asks for; `asked`, the operation a
    // command carries, is written even when the form shows it already:
    // whether it changes anything is the document's to say.
    void apply_preferences(collab_doc::Document& form, const FrameCells& cells, const Key& key, bool apply,
                           const Operation* asked = nullptr);
    struct PreferenceChange;
    // Hands one preference change to the save worker; the answer is taken
    // at a later synchronisation.
    void save_preference(collab_doc::Document& form, const FrameCells& cells, const Key& key,
                         PreferenceChange change);
    bool saving(std::string_view form_key) const;
    // Stages the layout the form asks for; `read`, the job that just read
    // the layout in force, answers the operation it was staged for.
    void apply_arrangement(collab_doc::Document& form, const FrameCells& cells, const Key& key,
                           const JobScope* read);
    // An operation that found nothing to do on the page's reading is judged
    // again once the store worker has read what is in force: staged, or
    // answered as already in force by that job.
    void judge_on_store_reading(const Operation& operation, const std::string& key);
    void apply_transaction_requests(collab_doc::Document& form, const FrameCells& cells, const Key& key);
    // What the store holds, read on its worker: the transaction and the
    // layout in force after an expired change was reverted.
    struct StoreLook;
    // On the store worker: the transaction (one past its deadline reverted
    // first) and the layout in force.
    static StoreLook look_at(settings_store::hardware::TransactionStore& store);
    // Asks the store worker for a look, unless one is out already.
    void look_at_store();
    // A change of the layout asked of the store worker; `said` is what the
    // page shows while it is on its way.
    struct StoreAnswer;
    void ask_store(const Key& key, std::string said, std::function<StoreAnswer(const JobScope&)> job);
    void take_store_answer(collab_doc::Document& form, const FrameCells& cells, const Key& key,
                           const StoreAnswer& answer, const JobScope& read);
    // `read`: the job that read the record, which says how a transaction
    // this page asked for ended.
    void take_look(collab_doc::Document& form, const FrameCells& cells, const StoreLook& look,
                   const JobScope& read);
    void follow_transaction(collab_doc::Document& form, const FrameCells& cells, Clock::time_point now);
    // The caller of a change that waits to be kept gave up waiting: the
    // change is reverted now, not when the countdown ends.
    void follow_stop_request(const FrameCells& cells);
    DisplayConfig layout_in_force() const;

    // Publishes the outcome only while the operation it belongs to is the
    // pending one; the status line shows it either way.
    void report(const FrameCells& cells, const Key& key, const Outcome& outcome);
    bool awaiting(const std::string& key) const;

    DisplayEnvironment env_;
    // The preference changes on their way to the document: each control's
    // form key with the operation it answers.
    std::vector<std::pair<std::string, Key>> saving_;
    ServiceWorker<collab_doc::Document&, const FrameCells&> prefs_worker_{
        std::chrono::milliseconds(0), ServiceWorker<collab_doc::Document&, const FrameCells&>::Queued::Run};
    // Every look at the transaction store and every change of it: its lock
    // may be held by another program, and the window never waits for it.
    // A change asked for is carried out even when the page has gone.
    ServiceWorker<collab_doc::Document&, const FrameCells&> store_worker_{
        ServiceWorker<collab_doc::Document&, const FrameCells&>::frame_interval,
        ServiceWorker<collab_doc::Document&, const FrameCells&>::Queued::Run};
    bool look_out_ = false;
    // The operations whose change is with the store worker, and the changes
    // the page's own controls asked for there.
    std::set<std::string, std::less<>> store_keys_;
    int store_changes_out_ = 0;
    // The layout the store holds, as last read.
    DisplayConfig stored_layout_;
    std::optional<section_actions::device::Receiver<section_actions::device::ProbeMessage>> probe_;
    std::optional<section_actions::device::Sender<section_actions::device::BrightnessRequest>> brightness_requests_;
    std::optional<section_actions::device::Receiver<section_actions::device::BrightnessReply>> brightness_replies_;

    std::vector<LiveOutput> outputs_;
    DisplayConfig layout_;
    std::optional<DisplayConfig> staged_;
    // The layout the first staged change was made on: applying makes only
    // the changes from it, so another program's change meanwhile stays.
    std::optional<DisplayConfig> staged_from_;
    prefs::DisplayPrefs loaded_prefs_;
    prefs::DisplayPrefs applied_prefs_;
    std::optional<prefs::DisplayPrefs> read_prefs_;
    // Every preference control whose change is not on its way shows the
    // stored value.
    void show_stored_prefs(collab_doc::Document& form);

    std::optional<Clock::time_point> last_snapshot_check_;
    std::optional<std::filesystem::file_time_type> snapshot_time_;
    bool snapshot_look_out_ = false;
    // A look's answer was taken since the last synchronisation.
    bool snapshot_answered_ = false;
    bool first_snapshot_in_ = false;
    std::optional<Clock::time_point> last_transaction_look_;
    bool refresh_form_ = true;
    bool rebuild_ = false;
    bool change_to_answer_ = false;

    bool in_flight_ = false;
    float brightness_before_ = 0.0f;
    double brightness_requested_ = 0.0;
    // Never a made-up level: none until read.
    std::optional<float> current_brightness_;
    vesk::Result<bool> sensor_ = false;
    // The operation whose brightness request is in flight.
    Key brightness_key_;
    // A brightness request that came while the probe was still reading:
    // it is carried out (or refused) against the level the probe reads.
    struct WaitingBrightness {
        double value = 0.0;
        Key key;
    };
    std::optional<WaitingBrightness> waiting_for_probe_;
    // The latest brightness request that came while another was in flight:
    // it is judged against the level that call leaves, once it ends.
    std::optional<WaitingBrightness> queued_brightness_;

    std::optional<DisplayTransaction> transaction_;
    std::optional<std::pair<std::uint64_t, std::uint8_t>> transaction_seen_;
    std::uint64_t shown_seconds_ = 0;
    // Operations whose outcome is the end of the current transaction.
    std::set<std::string, std::less<>> transaction_keys_;
    // The operation whose caller asked to stop the change awaiting
    // confirmation: the change was asked to revert at once.
    std::optional<std::string> stopping_key_;
    // The operation this pane carried out, while it is still pending: its
    // read-back must not run it a second time.
    Key carried_out_;

    std::optional<widgets::Message> status_line_;
    std::optional<std::string> brightness_refused_;
};

} // namespace settings::panes::display
