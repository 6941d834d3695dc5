/*
 * Joins the Power model to its view. Each synchronisation gives the model the form, the cells and
 * the keys the controls wrote, then refreshes the choice controls before the child is
 * synchronised.
 */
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
        // The lambda holds its own copy of the wake object, so it does not depend on this context
        // later.
        model_->set_wake([wake = *context.wake] { wake.wake(); });
        wake_given_ = true;
    }
    // The model may rewrite the form here, so `reflect` must come after it.
    model_->sync(form_, cells_, collect_control_input(choices_));
    choices_.reflect(form_);
    sync_child(context, frame);
}

std::optional<vesk_actions::ActionContext> PowerPane::take_change_context()
{
    return change_context("power", "Power", "Change power preferences");
}

vesk_ui::WidgetBox PowerPane::build_view() { return power::build_power_view(*model_, form_, controls_, choices_); }

} // namespace settings::panes
