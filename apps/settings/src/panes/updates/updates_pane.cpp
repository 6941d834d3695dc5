#include "panes/updates/updates_pane.hpp"

#include "panes/updates/updates_view.hpp"

namespace settings::panes {

namespace {
// Firmware installation events come from the service's own channel, which
// wakes nobody: while one is followed the pane looks again this often.
constexpr std::chrono::milliseconds install_poll{100};
} // namespace

UpdatesPane::UpdatesPane(updates::UpdateSources sources)
    : model_(std::make_unique<updates::UpdatesModel>(std::move(sources)))
{
}

UpdatesPane UpdatesPane::new_pane(ServicesRef services)
{
    return UpdatesPane(updates::UpdateSources::from_services(services));
}

UpdatesPane UpdatesPane::over(updates::UpdateSources sources) { return UpdatesPane(std::move(sources)); }

void UpdatesPane::sync(vesk_ui::SyncContext& context, const vesk_ui::FrameInfo& frame)
{
    // The loop's handle stays the same for the pane's life: a worker that
    // has sent its result brings the loop round to show it.
    if (!wake_given_ && context.wake != nullptr) {
        model_->set_wake([wake = *context.wake] { wake.wake(); });
        wake_given_ = true;
    }
    // The pane's first frame is painted before the machine is read, so the
    // switch to it does not share the processor with the reading; the
    // reading starts with the next frame, which comes at once.
    if (!first_frame_done_) {
        first_frame_done_ = true;
        sync_child(context, frame);
        return;
    }
    model_->sync(form_, cells_, collect_control_input(choices_));
    choices_.reflect(form_);
    sync_child(context, frame);
}

bool UpdatesPane::needs_redraw() const
{
    if (model_->busy())
        return true;
    return DeviceLocalFrame::needs_redraw();
}

vesk_ui::Deadline UpdatesPane::next_wake_deadline() const
{
    auto deadline = DeviceLocalFrame::next_wake_deadline();
    if (!model_->reading_started())
        return vesk_ui::Clock::now();
    if (!model_->installing_firmware())
        return deadline;
    auto soon = vesk_ui::Clock::now() + install_poll;
    return deadline && *deadline < soon ? deadline : vesk_ui::Deadline(soon);
}

vesk_ui::WidgetBox UpdatesPane::build_view()
{
    return updates::build_updates_view(*model_, form_, controls_, choices_, shown_);
}

} // namespace settings::panes
