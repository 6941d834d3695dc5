#pragma once

// The Storage section's pane: the device-local frame around the storage
// model and its view. Built afresh each time the section is selected and
// joined to the application's cells by the pane factory:
//
//     StoragePane::new_pane(services).with_command_cell(commands).with_status_cell(status)

#include <memory>

#include "panes/shared/device_local_frame.hpp"
#include "panes/storage/storage_model.hpp"

namespace os_actions {
struct Services;
}

namespace settings::panes {

using ServicesRef = const os_actions::Services*;

class StoragePane final : public FramedPane<StoragePane> {
public:
    // Starts the storage scan and the first sync-storage snapshot; measures
    // nothing on this thread.
    static StoragePane new_pane(ServicesRef services);
    static StoragePane over(storage::StorageSources sources);

    StoragePane(StoragePane&&) noexcept = default;
    StoragePane& operator=(StoragePane&&) = delete;
    ~StoragePane() override = default;

    void sync(vesk_ui::SyncContext& context, const vesk_ui::FrameInfo& frame) override;
    std::string_view type_name() const override { return "StoragePane"; }

    const storage::StorageModel& model() const { return *model_; }
    storage::StorageModel& model() { return *model_; }

protected:
    vesk_ui::WidgetBox build_view() override;
    bool take_rebuild() override { return model_->take_rebuild(); }

private:
    explicit StoragePane(storage::StorageSources sources);

    std::unique_ptr<storage::StorageModel> model_;
};

} // namespace settings::panes
