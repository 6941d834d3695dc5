/*
 * Shows time settings that are read away from the interface thread and swapped in by sync.
 * start_reading opens a one-shot channel and keeps its receiver in reader_; sync polls it, and a
 * message replaces the state, is kept for a later pane and asks for a rebuild. One reading is
 * under way at a time: a stored change that comes meanwhile sets read_again_ and is read once the
 * current one has ended. With a time service, the recovery watcher can also set off a new reading.
 */
#include "panes/time_date/time_date_pane.hpp"

#include <system_error>
#include <thread>
#include <utility>

#include "actions/operation_encoding.hpp"
#include "base/asked_at.hpp"
#include "base/panic.hpp"
#include "catalogue/bindings.hpp"
#include "os_actions/services.hpp"
#include "panes/time_date/time_date_view.hpp"
#include "prefs/prefs.hpp"
#include "section_actions/device/input_time_actions.hpp"

namespace settings::panes {

namespace time_date {

namespace {

constexpr std::string_view unpublished = "Time & Date action must be published";

} // namespace

// A control cannot work without its binding, so a verb that has none panics here instead of
// handing back an empty result.
vesk_actions::ActionBinding control_binding(std::string_view verb)
{
    auto binding = section_actions::device::time_date_toggle_binding(verb);
    if (!binding)
        vesk::panic(std::string(unpublished));
    return std::move(*binding);
}

vesk_actions::ActionBinding zone_control_binding()
{
    auto binding = section_actions::device::time_zone_binding();
    if (!binding)
        vesk::panic(std::string(unpublished));
    return std::move(*binding);
}

} // namespace time_date

TimeDatePane TimeDatePane::new_pane(ServicesRef services, std::shared_ptr<time_date::ShownTimeDate> shown)
{
    std::optional<time_date::TimeDateState> last = shown ? shown->last() : std::nullopt;
    // With nothing shown before, the pane opens on a default state marked as reading; otherwise
    // the last state is on screen at once while a fresh one is read.
    if (!last) {
        last.emplace();
        last->reading = true;
    }
    TimeDatePane pane(std::move(*last));
    pane.shown_ = std::move(shown);
    pane.time_ = services ? services->time : nullptr;
    if (pane.time_)
        pane.recovery_ = std::make_unique<ServiceRecovery>(answered([time = pane.time_] { return time->get_ntp(); }),
                                                           pane.time_->presence(), pane.wake_);
    pane.start_reading();
    return pane;
}

void TimeDatePane::start_reading()
{
    auto [sender, receiver] = one_shot<time_date::TimeDateState>();
    reader_.emplace(std::move(receiver));
    // The work takes its own copies and never touches the pane, which may be moved or gone before
    // the answer comes. asked is taken here so that it marks the time of the request, not the
    // moment the work gets to run.
    auto work = [time = time_, sender = std::make_shared<decltype(sender)>(std::move(sender)), wake = wake_,
                 asked = vesk::AskedClock::now()] {
        vesk::AskedAt marked(asked);
        // settings.json as it is now, read here beside the interface thread.
        sender->send(time_date::read_time_date_state(time.get(), prefs::locale_in_force(),
                                                     vesk::SystemPaths::from_environment()));
        wake->wake();
    };
    try {
        // Detached: a time service that does not answer holds only this
        // thread, until its call times out; the answer is then dropped.
        std::thread(std::move(work)).detach();
    } catch (const std::system_error&) {
        work();
    }
}

void TimeDatePane::stored_preferences_read(const prefs::SettingsPrefs& stored)
{
    // Nothing to do when the stored clock format is the one shown, unless the state is still
    // marked as reading, when its format may be a mere default.
    if ((stored.locale.time_format == prefs::HourCycle::H24) == state_.clock_24h && !state_.reading)
        return;
    if (reader_)
        read_again_ = true;
    else
        start_reading();
}

void TimeDatePane::take_reading(time_date::TimeDateState state)
{
    state_ = std::move(state);
    if (shown_)
        shown_->keep(state_);
    if (recovery_)
        recovery_->follow(state_.unavailable);
    rebuild_ = true;
}

vesk_ui::WidgetBox TimeDatePane::new_boxed(ServicesRef services) { return vesk_ui::boxed(new_pane(services)); }

TimeDatePane TimeDatePane::over(time_date::TimeDateState state) { return TimeDatePane(std::move(state)); }

void TimeDatePane::sync(vesk_ui::SyncContext& context, const vesk_ui::FrameInfo& frame)
{
    if (context.wake != nullptr)
        wake_->set(*context.wake);
    if (reader_) {
        auto received = reader_->try_receive();
        if (received.poll == OneShotReceiver<time_date::TimeDateState>::Poll::Message) {
            reader_.reset();
            take_reading(std::move(*received.message));
        } else if (received.poll == OneShotReceiver<time_date::TimeDateState>::Poll::Closed) {
            // The channel closed without a message. The values already shown stay; only the
            // reading mark and the failure text change.
            state_.reading = false;
            state_.unavailable = "Time settings could not be read";
            reader_.reset();
            rebuild_ = true;
        }
    }
    // The time service answers otherwise than the failure shown, or the
    // file changed during the last reading: read afresh.
    if (!reader_ && ((recovery_ && recovery_->take_change()) || std::exchange(read_again_, false)))
        start_reading();
    sync_child(context, frame);
}

std::optional<vesk_actions::ActionContext> TimeDatePane::take_change_context()
{
    return change_context("time-date", "Time & date", "Change time and date preferences");
}

// A reason without a final full stop is wrapped: "Access denied" becomes "Could not change time
// settings: Access denied."
void TimeDatePane::status_attached()
{
    auto failed = cells_.failure_of(actions::time_date_operation_id);
    if (!failed)
        return;
    // The time service's refusals are whole sentences already.
    failure_ = widgets::Message::error(failed->ends_with('.') ? *failed
                                                              : "Could not change time settings: " + *failed + ".");
    rebuild_ = true;
}

vesk_ui::WidgetBox TimeDatePane::build_view() { return time_date::build_time_date_view(state_, failure_); }

} // namespace settings::panes
