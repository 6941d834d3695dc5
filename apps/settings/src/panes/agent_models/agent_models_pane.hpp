#pragma once

// The Agent Models section's pane: the device-local frame around the Agent
// Models model and its view. Built afresh each time the section is selected
// and joined to the application's cells by the pane factory:
//
//     AgentModelsPane::new_pane(services).with_command_cell(commands).with_status_cell(status)

#include <memory>

#include <vector>

#include "panes/agent_models/agent_models_model.hpp"
#include "panes/agent_models/agent_models_view.hpp"
#include "panes/shared/device_local_frame.hpp"

namespace os_actions {
struct Services;
}

namespace settings::panes {

using ServicesRef = const os_actions::Services*;

class AgentModelsPane final : public FramedPane<AgentModelsPane> {
public:
    // Over the model manager on PATH; every snapshot read is also posted to
    // `board` when one is given.
    static AgentModelsPane new_pane(ServicesRef services,
                                    std::shared_ptr<areas::agent_models::SnapshotBoard> board = nullptr);
    static AgentModelsPane over(areas::agent_models::SharedModelService service);

    AgentModelsPane(AgentModelsPane&&) noexcept = default;
    AgentModelsPane& operator=(AgentModelsPane&&) = delete;
    ~AgentModelsPane() override;

    void sync(vesk_ui::SyncContext& context, const vesk_ui::FrameInfo& frame) override;
    vesk_ui::Deadline next_wake_deadline() const override;
    std::string_view type_name() const override { return "AgentModelsPane"; }

    agent_models::AgentModelsModel& model() { return *model_; }
    const agent_models::AgentModelsModel& model() const { return *model_; }

protected:
    vesk_ui::WidgetBox build_view() override;
    bool take_rebuild() override { return model_->take_rebuild(); }

private:
    AgentModelsPane(areas::agent_models::SharedModelService service, std::shared_ptr<areas::agent_models::SnapshotBoard> board);

    std::unique_ptr<agent_models::AgentModelsModel> model_;
    // The progress widgets of the page now shown.
    std::vector<agent_models::LiveProgress> live_;
    bool wake_given_ = false;
};

} // namespace settings::panes
