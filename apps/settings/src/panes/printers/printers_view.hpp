#pragma once

// The Printers pane's content, built afresh from the model: the problems of
// the last read, the print queues with their actions, the printers found
// nearby, the current jobs and the scanners. Every button carries the form
// key its click writes; the model carries the request out.

#include "panes/printers/printers_model.hpp"
#include "vesk_ui/local_state.hpp"
#include "vesk_ui/widget.hpp"

namespace settings::panes {

// Where the long lists of the page were scrolled (logical pixels), kept by
// the pane so a page built afresh opens them where they stood.
struct PrinterListPlaces {
    vesk_ui::LocalState<double> queues{0.0};
    vesk_ui::LocalState<double> jobs{0.0};
};

vesk_ui::WidgetBox build_printers_view(const PrintersModel& model, const PrinterListPlaces& places);

} // namespace settings::panes
