#pragma once

// The Network section's pane: the device-local frame around the Network
// model and its view. Built afresh each time the section is selected and
// joined to the application's cells by the pane factory:
//
//     NetworkPane::new_pane(services).with_command_cell(commands).with_status_cell(status)

#include <chrono>
#include <memory>

#include "panes/shared/device_local_frame.hpp"
#include "panes/network/network_model.hpp"
#include "panes/network/network_view.hpp"

namespace os_actions {
struct Services;
}

namespace settings::panes {

class NetworkPane final : public FramedPane<NetworkPane> {
public:
    // From live state through the services' network and modem modules;
    // without services every request ends with a sentence saying the
    // network service is unavailable.
    static NetworkPane new_pane(const os_actions::Services* services);
    // Over a test's own services (a continuity service, portals, ...).
    static NetworkPane over(NetworkServices services);

    NetworkPane(NetworkPane&&) noexcept = default;
    NetworkPane& operator=(NetworkPane&&) = delete;
    ~NetworkPane() override = default;

    void sync(vesk_ui::SyncContext& context, const vesk_ui::FrameInfo& frame) override;
    std::string_view type_name() const override { return "NetworkPane"; }

    const NetworkModel& model() const { return *model_; }
    // For tests: waits up to `limit` for a worker's result.
    bool wait_for_job(std::chrono::milliseconds limit) const { return model_->wait_for_job(limit); }

protected:
    vesk_ui::WidgetBox build_view() override;
    bool take_rebuild() override { return model_->take_rebuild(); }

private:
    explicit NetworkPane(NetworkServices services);

    std::unique_ptr<NetworkModel> model_;
    std::unique_ptr<ChoiceControls> choices_;
    NetworkBindings bindings_;
    WifiListPlace wifi_place_{0.0};
    // The network whose password row was open at the last build, and that
    // row's wish to be seen.
    std::optional<std::string> expanded_shown_;
    std::shared_ptr<vesk_ui::RevealRequest> join_wish_;
    bool wake_given_ = false;
};

} // namespace settings::panes
