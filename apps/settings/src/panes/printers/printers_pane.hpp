#pragma once

// The Printers section's pane: the device-local frame around the printers
// model and its view. Built afresh each time the section is selected and
// joined to the application's cells by the pane factory:
//
//     PrintersPane::new_pane(services).with_command_cell(commands).with_status_cell(status)

#include <chrono>
#include <memory>

#include "panes/shared/device_local_frame.hpp"
#include "panes/printers/printers_model.hpp"
#include "panes/printers/printers_view.hpp"

namespace os_actions {
struct Services;
}

namespace settings::panes {

using ServicesRef = const os_actions::Services*;

class PrintersPane final : public FramedPane<PrintersPane> {
public:
    // Starts the first status worker; reads nothing on this thread. Without
    // services every request ends with a sentence saying printing is missing.
    static PrintersPane new_pane(ServicesRef services);

    PrintersPane(PrintersPane&&) noexcept = default;
    PrintersPane& operator=(PrintersPane&&) = delete;
    ~PrintersPane() override = default;

    void sync(vesk_ui::SyncContext& context, const vesk_ui::FrameInfo& frame) override;
    std::string_view type_name() const override { return "PrintersPane"; }

    const PrintersModel& model() const { return *model_; }
    PrintersModel& model() { return *model_; }

protected:
    vesk_ui::WidgetBox build_view() override;
    bool take_rebuild() override { return model_->take_rebuild(); }

private:
    explicit PrintersPane(PrinterBackend backend);

    std::unique_ptr<PrintersModel> model_;
    PrinterListPlaces list_places_;
    bool wake_given_ = false;
};

} // namespace settings::panes
