// The constructors and cell builders of the placeholder panes.
#include "panes/connectivity.hpp"
#include "panes/devices.hpp"
#include "panes/live_state.hpp"
#include "panes/personalisation.hpp"
#include "panes/system.hpp"

namespace settings::panes {

vesk_ui::WidgetBox NotificationsPane::new_boxed(ServicesRef)
{
    return vesk_ui::boxed(NotificationsPane(sections::notifications, std::nullopt));
}

vesk_ui::WidgetBox PersonalAppsPane::new_boxed(ServicesRef)
{
    return vesk_ui::boxed(PersonalAppsPane(sections::default_apps, std::nullopt));
}

} // namespace settings::panes
