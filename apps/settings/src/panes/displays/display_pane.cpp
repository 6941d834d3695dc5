/*
 * Runs the Displays section frame by frame: sync gathers control input, gives it to the model,
 * lets the choice controls reflect the form and then syncs the child widgets. build_view turns the
 * same model and controls into widgets, and the two wake methods merge the model's timing with the
 * frame's.
 */
#include "panes/displays/display_pane.hpp"

#include <algorithm>
#include <iterator>

#include "panes/displays/display_view.hpp"

namespace settings::panes {

DisplayPane::DisplayPane(display::DisplayEnvironment environment)
    : model_(std::make_unique<display::DisplayModel>(std::move(environment))),
      choices_(std::make_unique<display::ChoiceControls>())
{
}

DisplayPane DisplayPane::new_pane(ServicesRef services)
{
    return DisplayPane(display::DisplayEnvironment::live(services));
}

DisplayPane DisplayPane::over(display::DisplayEnvironment environment) { return DisplayPane(std::move(environment)); }

void DisplayPane::sync(vesk_ui::SyncContext& context, const vesk_ui::FrameInfo& frame)
{
    // Kept because next_wake_deadline gets no frame and counts the model's tick from this time.
    last_frame_ = frame.now;
    if (context.wake != nullptr)
        model_->set_wake(*context.wake);
    auto control_keys = collect_control_input();
    // Both key lists are joined first, so the model gets the frame's input in one call.
    std::ranges::move(choices_->collect(form_), std::back_inserter(control_keys));
    model_->sync(form_, cells_, frame.now, control_keys);
    choices_->reflect(form_);
    sync_child(context, frame);
}

bool DisplayPane::needs_animation_frame() const
{
    // Frames while a transaction is under way; the workers wake the loop
    // with their replies.
    return model_->wants_frames() || DeviceLocalFrame::needs_animation_frame();
}

vesk_ui::Deadline DisplayPane::next_wake_deadline() const
{
    vesk_ui::Deadline own;
    if (auto tick = model_->until_next_tick())
        own = last_frame_ + *tick;
    vesk_ui::Deadline children = DeviceLocalFrame::next_wake_deadline();
    if (own && children)
        return std::min(*own, *children);
    return own ? own : children;
}

vesk_ui::WidgetBox DisplayPane::build_view()
{
    // The wish is replaced when a new change waits; other builds pass the same request on.
    if (model_->take_change_to_answer())
        answer_wish_ = std::make_shared<vesk_ui::RevealRequest>(true);
    return display::build_display_view(*model_, form_, controls_, *choices_, answer_wish_);
}

} // namespace settings::panes
