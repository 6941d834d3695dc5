#pragma once

// The System panes as the application builds them today.
// FIXME: the Storage and Updates panes' own work (the storage scan, update
// checks, and performing their commands) and the Device Privacy & Security
// and About pages replace these placeholders. The Power and Users panes are
// their own (panes/power/, panes/users/).

#include "panes/placeholder_pane.hpp"
#include "panes/power/power_pane.hpp"

namespace settings::panes {

class UpdatesPane final : public DeviceLocalPane<UpdatesPane> {
public:
    static UpdatesPane new_pane(ServicesRef services);
    std::string_view type_name() const override { return "UpdatesPane"; }

private:
    using DeviceLocalPane::DeviceLocalPane;
};

namespace permissions {
// The Device Privacy & Security page: a plain widget tree, no cells.
vesk_ui::WidgetBox build_page(ServicesRef services);
} // namespace permissions

namespace about {
// The About page: a plain widget tree, no cells.
vesk_ui::WidgetBox build_page(ServicesRef services);
} // namespace about

} // namespace settings::panes
