/*
 * Joins the sound model to the pane's frame. Each sync lets the model work through the form and
 * the cells, hands the keys it wrote to the controls, and syncs the child view last, so the view
 * meets controls that already show the new values.
 */
#include "panes/sound/audio_pane.hpp"

#include <algorithm>

#include "media/services.hpp"
#include "os_actions/services.hpp"
#include "panes/sound/sound_view.hpp"

namespace settings::panes {

// Both parts live on the heap, so moving the pane keeps their addresses: the model's jobs capture
// a pointer to it.
AudioPane::AudioPane(sound::SoundBackends backends)
    : model_(std::make_unique<sound::SoundModel>(std::move(backends))),
      sound_controls_(std::make_unique<sound::SoundControls>())
{
}

AudioPane AudioPane::new_pane(ServicesRef services)
{
    sound::SoundBackends backends;
    if (services != nullptr) {
        backends.volume = services->audio;
        // Without media the volume backend is still kept; the other three stay empty.
        if (services->media) {
            backends.enumerator = services->media->enumerator;
            backends.graph = services->media->graph_control;
            backends.runtime = services->media->runtime;
        }
    }
    return AudioPane(std::move(backends));
}

AudioPane AudioPane::over(sound::SoundBackends backends) { return AudioPane(std::move(backends)); }

AudioPane::~AudioPane()
{
    // A moved-from pane holds no model.
    if (model_)
        model_->abandon(cells_);
}

void AudioPane::sync(vesk_ui::SyncContext& context, const vesk_ui::FrameInfo& frame)
{
    // The loop's handle stays the same for the pane's life: the worker wakes
    // it when an answer is ready.
    if (!wake_given_ && context.wake != nullptr) {
        model_->set_wake([wake = *context.wake] { wake.wake(); });
        wake_given_ = true;
    }
    auto written = model_->sync(form_, cells_, frame.now);
    sound_controls_->reflect(form_, written);
    sync_child(context, frame);
}

vesk_ui::Deadline AudioPane::next_wake_deadline() const
{
    auto own = model_->next_wake();
    auto inner = DeviceLocalFrame::next_wake_deadline();
    if (own && inner)
        return std::min(*own, *inner);
    // With only one deadline set, that one stands; with neither, the result is empty.
    return own ? own : inner;
}

vesk_ui::WidgetBox AudioPane::build_view() { return sound::build_sound_view(*model_, form_, *sound_controls_); }

} // namespace settings::panes
