#pragma once

// The Time & Date section's pane: the time zone (from a dropdown or the
// time-zone map), automatic time and the hour cycle, with the clock, the
// date and the state of synchronisation. It never changes the machine
// itself: its three controls invoke the section's catalogue actions, which
// the application applies at once and follows with a rebuild, so the pane
// is built afresh from the new live state. Joined to the application's
// status cell, the pane built for a change that failed says why:
//
//     TimeDatePane::new_pane(services).with_status_cell(status)

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "widgets/message.hpp"
#include "panes/shared/device_local_frame.hpp"
#include "panes/shared/follows_stored_preferences.hpp"
#include "panes/shared/one_shot.hpp"
#include "panes/shared/service_recovery.hpp"
#include "areas/time_date/shown_time_date.hpp"
#include "areas/time_date/time_date_state.hpp"
#include "vesk_actions/binding.hpp"

namespace os_actions {
struct Services;
}

namespace settings::panes {

using ServicesRef = const os_actions::Services*;

namespace time_date {

// The catalogue bindings of the section's "automatic-time" and "24-hour"
// toggles and its "timezone" choice. The section always publishes them: a
// missing one stops the program.
vesk_actions::ActionBinding control_binding(std::string_view verb);
vesk_actions::ActionBinding zone_control_binding();

} // namespace time_date

class TimeDatePane final : public FramedPane<TimeDatePane>, public FollowsStoredPreferences {
public:
    // From live state: the time service, the "locale" preferences and the
    // system files under the system root, read on a worker. The first page
    // says it is reading until the answer comes; one built again (after a
    // change) shows what `shown` holds meanwhile, so it never empties.
    static TimeDatePane new_pane(ServicesRef services,
                                 std::shared_ptr<time_date::ShownTimeDate> shown = nullptr);
    static vesk_ui::WidgetBox new_boxed(ServicesRef services);
    static TimeDatePane over(time_date::TimeDateState state);

    TimeDatePane(TimeDatePane&&) noexcept = default;
    TimeDatePane& operator=(TimeDatePane&&) = delete;
    ~TimeDatePane() override = default;

    void sync(vesk_ui::SyncContext& context, const vesk_ui::FrameInfo& frame) override;
    std::optional<vesk_actions::ActionContext> take_change_context() override;
    std::string_view type_name() const override { return "TimeDatePane"; }
    // The hour cycle is kept in settings.json: a new reading of it has the
    // page read its state again, as it stands, its message kept.
    void stored_preferences_read(const prefs::SettingsPrefs& stored) override;

    const time_date::TimeDateState& state() const { return state_; }
    // Why the change this pane was built for failed; none when it did not.
    const std::optional<widgets::Message>& failure() const { return failure_; }
    // For tests: waits up to `limit` for the worker's answer; it is shown at
    // the next synchronisation.
    bool wait_for_state(std::chrono::milliseconds limit) const { return !reader_ || reader_->wait(limit); }
    // A reading of the machine is out: what is shown may be older.
    bool refreshing() const { return reader_.has_value(); }

protected:
    vesk_ui::WidgetBox build_view() override;

private:
    explicit TimeDatePane(time_date::TimeDateState state) : state_(std::move(state)) {}
    void status_attached() override;
    // Reads the state on a thread of its own; the answer is taken in a
    // synchronisation.
    void start_reading();
    void take_reading(time_date::TimeDateState state);

    time_date::TimeDateState state_;
    std::optional<widgets::Message> failure_;
    std::optional<OneShotReceiver<time_date::TimeDateState>> reader_;
    std::shared_ptr<WakeSlot> wake_ = std::make_shared<WakeSlot>();
    std::shared_ptr<os_actions::time::Time> time_;
    std::shared_ptr<time_date::ShownTimeDate> shown_;
    // A time service that could not be read is asked again until it answers
    // otherwise; the pane then reads it afresh.
    std::unique_ptr<ServiceRecovery> recovery_;
    // settings.json changed while a reading was out, which may have read it
    // before: one more follows.
    bool read_again_ = false;
};

} // namespace settings::panes
