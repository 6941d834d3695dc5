#include "panes/power/power_pane.hpp"

#include "catalogue/bindings.hpp"
#include "panes/power/power_view.hpp"

namespace settings::panes {

PowerPane::PowerPane(power::PowerSources sources) : model_(std::make_unique<power::PowerModel>(std::move(sources))) {}

PowerPane PowerPane::new_pane(ServicesRef services) { return PowerPane(power::PowerSources::from_services(services)); }

PowerPane PowerPane::over(power::PowerSources sources) { return PowerPane(std::move(sources)); }

void PowerPane::sync(vesk_ui::SyncContext& context, const vesk_ui::FrameInfo& frame)
{
    // The services answer on the model's worker, which brings the loop
    // round when they have.
    if (!wake_given_ && context.wake != nullptr) {
        model_->set_wake([wake = *context.wake] { wake.wake(); });
        wake_given_ = true;
    }
    auto control_keys = collect_control_input();
    for (auto& key : choices_.collect(form_))
        control_keys.push_back(std::move(key));
    model_->sync(form_, cells_, control_keys);
    choices_.reflect(form_);
    sync_child(context, frame);
}

void PowerPane::handle_event(const vesk_ui::Event& event, vesk_ui::EventContext& context)
{
    const bool handled_before = context.handled();
    DeviceLocalFrame::handle_event(event, context);
    if (!handled_before && context.handled())
        change_pending_ = true;
}

bool PowerPane::take_structure_dirty()
{
    if (model_->take_rebuild()) {
        mark_view_stale();
        return true;
    }
    bool dirty = false;
    for (vesk_ui::Widget* child : children_mut())
        dirty = child->take_structure_dirty() || dirty;
    return dirty;
}

std::optional<vesk_actions::ActionContext> PowerPane::take_change_context()
{
    bool child_commit = false;
    for (const vesk_ui::Widget* child : children())
        child_commit = child_commit || child->needs_commit();
    const bool pending = std::exchange(change_pending_, false) || child_commit;
    return actions::preference_context(pending, "power", "Power", "Change power preferences");
}

vesk_ui::WidgetBox PowerPane::build_view() { return power::build_power_view(*model_, form_, controls_, choices_); }

} // namespace settings::panes
