/*
 * Passes each frame on to the storage model before the child widget is synced: first the loop's
 * wake, when the context has one, then the form and the cells. The view is built from that same
 * model, which the pane owns.
 */
#include "panes/storage/storage_pane.hpp"

#include "panes/storage/storage_view.hpp"

namespace settings::panes {

StoragePane::StoragePane(storage::StorageSources sources)
    : model_(std::make_unique<storage::StorageModel>(std::move(sources)))
{
}

StoragePane StoragePane::new_pane(ServicesRef services)
{
    return StoragePane(storage::StorageSources::from_services(services));
}

StoragePane StoragePane::over(storage::StorageSources sources) { return StoragePane(std::move(sources)); }

void StoragePane::sync(vesk_ui::SyncContext& context, const vesk_ui::FrameInfo& frame)
{
    if (context.wake != nullptr)
        model_->set_wake(*context.wake);
    (void)collect_control_input();
    model_->sync(form_, cells_);
    sync_child(context, frame);
}

vesk_ui::WidgetBox StoragePane::build_view() { return storage::build_storage_view(*model_); }

} // namespace settings::panes
