#pragma once

// The System panes as the application builds them today.
// FIXME: the Storage pane's own work (the storage scan and performing its
// commands) and the Device Privacy & Security and About pages replace these
// placeholders. The Power, Updates and Users panes are their own
// (panes/power/, panes/updates/, panes/users/).

#include "panes/placeholder_pane.hpp"
#include "panes/power/power_pane.hpp"
#include "panes/updates/updates_pane.hpp"

namespace settings::panes {

class StoragePane final : public DeviceLocalPane<StoragePane> {
public:
    static StoragePane new_pane(ServicesRef services);
    std::string_view type_name() const override { return "StoragePane"; }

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
