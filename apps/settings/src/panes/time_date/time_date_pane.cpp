#include "panes/time_date/time_date_pane.hpp"

#include <utility>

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
    os_actions::time::Time* time = services ? services->time.get() : nullptr;
    return TimeDatePane(
        time_date::read_time_date_state(time, prefs::load_locale(), vesk::SystemPaths::from_environment()));
}

vesk_ui::WidgetBox TimeDatePane::new_boxed(ServicesRef services) { return vesk_ui::boxed(new_pane(services)); }

TimeDatePane TimeDatePane::over(time_date::TimeDateState state) { return TimeDatePane(std::move(state)); }

void TimeDatePane::sync(vesk_ui::SyncContext& context, const vesk_ui::FrameInfo& frame) { sync_child(context, frame); }

void TimeDatePane::handle_event(const vesk_ui::Event& event, vesk_ui::EventContext& context)
{
    const bool handled_before = context.handled();
    DeviceLocalFrame::handle_event(event, context);
    if (!handled_before && context.handled())
        interaction_pending_ = true;
}

std::optional<vesk_actions::ActionContext> TimeDatePane::take_change_context()
{
    bool child_commit = false;
    for (const vesk_ui::Widget* child : children())
        child_commit = child_commit || child->needs_commit();
    const bool pending = std::exchange(interaction_pending_, false) || child_commit;
    return actions::preference_context(pending, "time-date", "Time & date", "Change time and date preferences");
}

bool TimeDatePane::take_structure_dirty()
{
    bool dirty = false;
    for (vesk_ui::Widget* child : children_mut())
        dirty = child->take_structure_dirty() || dirty;
    return dirty;
}

vesk_ui::WidgetBox TimeDatePane::build_view() { return time_date::build_time_date_view(state_); }

} // namespace settings::panes
