#include "panes/printers/printers_pane.hpp"

#include "os_actions/services.hpp"
#include "panes/printers/printers_view.hpp"

namespace settings::panes {

PrintersPane::PrintersPane(PrinterBackend backend) : model_(std::make_unique<PrintersModel>(std::move(backend))) {}

PrintersPane PrintersPane::new_pane(ServicesRef services)
{
    return PrintersPane(PrinterBackend(services != nullptr ? services->printing : nullptr));
}

void PrintersPane::sync(vesk_ui::SyncContext& context, const vesk_ui::FrameInfo& frame)
{
    // The loop's handle stays the same for the pane's life: a worker that
    // has sent its result brings the loop round to show it.
    if (!wake_given_ && context.wake != nullptr) {
        model_->set_wake([wake = *context.wake] { wake.wake(); });
        wake_given_ = true;
    }
    (void)collect_control_input();
    model_->sync(form_, cells_, frame.now);
    sync_child(context, frame);
}

vesk_ui::WidgetBox PrintersPane::build_view() { return build_printers_view(*model_, list_places_); }

} // namespace settings::panes
