#pragma once

// The Printers pane's content, built afresh from the model: the problems of
// the last read, the print queues with their actions, the printers found
// nearby, the current jobs and the scanners. Every button carries the form
// key its click writes; the model carries the request out.

#include "panes/printers/printers_model.hpp"
#include "vesk_ui/widget.hpp"

namespace settings::panes {

vesk_ui::WidgetBox build_printers_view(const PrintersModel& model);

} // namespace settings::panes
