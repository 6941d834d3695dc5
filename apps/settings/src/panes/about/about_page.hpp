#pragma once

// The About section's page: a plain widget tree, no cells.

#include "panes/shared/services_ref.hpp"
#include "vesk_ui/widget.hpp"

namespace settings::panes::about {

vesk_ui::WidgetBox build_page(ServicesRef services);

} // namespace settings::panes::about
