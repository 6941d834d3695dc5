#include "panes/agent_models/agent_models_pane.hpp"

#include "panes/agent_models/agent_models_view.hpp"

namespace settings::panes {

AgentModelsPane::AgentModelsPane(areas::agent_models::SharedModelService service,
                                 std::shared_ptr<areas::agent_models::SnapshotBoard> board)
    : model_(std::make_unique<agent_models::AgentModelsModel>(std::move(service), std::move(board)))
{
}

AgentModelsPane AgentModelsPane::new_pane(ServicesRef, std::shared_ptr<areas::agent_models::SnapshotBoard> board)
{
    return AgentModelsPane(std::make_shared<const areas::agent_models::ModelManagerService>(), std::move(board));
}

AgentModelsPane AgentModelsPane::over(areas::agent_models::SharedModelService service)
{
    return AgentModelsPane(std::move(service), nullptr);
}

AgentModelsPane::~AgentModelsPane()
{
    // A moved-from pane holds no model.
    if (model_)
        model_->abandon(cells_);
}

void AgentModelsPane::sync(vesk_ui::SyncContext& context, const vesk_ui::FrameInfo& frame)
{
    // The loop's handle stays the same for the pane's life: a worker that
    // finishes brings the loop round to show its result.
    if (!wake_given_ && context.wake != nullptr) {
        model_->set_wake([wake = *context.wake] { wake.wake(); });
        wake_given_ = true;
    }
    (void)collect_control_input();
    model_->sync(form_, cells_, frame.now);
    // A poll during a download moves only its figures: the page stays, so a
    // press under way and the keyboard focus are kept.
    if (model_->take_progress() && !model_->rebuild_pending())
        agent_models::refresh_progress(*model_, live_);
    sync_child(context, frame);
}

vesk_ui::Deadline AgentModelsPane::next_wake_deadline() const
{
    vesk_ui::Deadline own = model_->next_poll();
    vesk_ui::Deadline children = DeviceLocalFrame::next_wake_deadline();
    if (!own)
        return children;
    if (!children)
        return own;
    return std::min(*own, *children);
}

vesk_ui::WidgetBox AgentModelsPane::build_view()
{
    return agent_models::build_agent_models_view(*model_, controls_, live_);
}

} // namespace settings::panes
