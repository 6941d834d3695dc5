#pragma once

// The System pages that are plain widget trees. The Power, Updates, Storage
// and Users panes are their own (panes/power/, panes/updates/,
// panes/storage/, panes/users/).

#include "panes/services_ref.hpp"
#include "panes/power/power_pane.hpp"
#include "panes/updates/updates_pane.hpp"

namespace settings::panes {

namespace permissions {
// The Device Privacy & Security page: a plain widget tree, no cells.
vesk_ui::WidgetBox build_page(ServicesRef services);
} // namespace permissions

namespace about {
// The About page: a plain widget tree, no cells.
vesk_ui::WidgetBox build_page(ServicesRef services);
} // namespace about

} // namespace settings::panes
