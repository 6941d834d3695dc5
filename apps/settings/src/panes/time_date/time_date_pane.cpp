#include "panes/time_date/time_date_pane.hpp"

#include <system_error>
#include <thread>
#include <utility>

#include "actions/operation_encoding.hpp"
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

TimeDatePane TimeDatePane::new_pane(ServicesRef services)
{
    std::shared_ptr<os_actions::time::Time> time = services ? services->time : nullptr;
    time_date::TimeDateState reading;
    reading.reading = true;
    TimeDatePane pane(std::move(reading));
    auto [sender, receiver] = one_shot<time_date::TimeDateState>();
    pane.reader_.emplace(std::move(receiver));
    auto work = [time, locale = prefs::load_locale(), sender = std::make_shared<decltype(sender)>(std::move(sender)),
                 wake = pane.wake_] {
        sender->send(time_date::read_time_date_state(time.get(), locale, vesk::SystemPaths::from_environment()));
        wake->wake();
    };
    try {
        // Detached: a time service that does not answer holds only this
        // thread, until its call times out; the answer is then dropped.
        std::thread(std::move(work)).detach();
    } catch (const std::system_error&) {
        work();
    }
    return pane;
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
            state_ = std::move(*received.message);
            reader_.reset();
            rebuild_ = true;
        } else if (received.poll == OneShotReceiver<time_date::TimeDateState>::Poll::Closed) {
            state_.reading = false;
            state_.unavailable = "Time settings could not be read";
            reader_.reset();
            rebuild_ = true;
        }
    }
    sync_child(context, frame);
}

std::optional<vesk_actions::ActionContext> TimeDatePane::take_change_context()
{
    return change_context("time-date", "Time & date", "Change time and date preferences");
}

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
