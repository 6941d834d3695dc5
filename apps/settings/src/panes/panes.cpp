// The constructors and cell builders of the placeholder panes.
#include "panes/accounts.hpp"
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

DeviceMeshPane DeviceMeshPane::new_pane(ServicesRef) { return DeviceMeshPane(sections::devices_sync, std::nullopt); }

DeviceMeshPane DeviceMeshPane::with_command_cell(DeviceMeshCommandCell cell) &&
{
    command_ = std::move(cell);
    return std::move(*this);
}

DeviceMeshPane DeviceMeshPane::with_status_cell(StatusCell cell) &&
{
    attach_status_cell(std::move(cell));
    return std::move(*this);
}

} // namespace settings::panes
