#pragma once

// The Sound section's pane: the device-local frame around the sound model
// and its view. Built afresh each time the section is selected and joined
// to the application's cells by the pane factory:
//
//     AudioPane::new_pane(services).with_command_cell(commands).with_status_cell(status)

#include <memory>

#include "panes/shared/follows_stored_preferences.hpp"
#include "panes/shared/preference_saves.hpp"
#include "panes/shared/device_local_frame.hpp"
#include "panes/sound/sound_controls.hpp"
#include "panes/sound/sound_model.hpp"

namespace os_actions {
struct Services;
}

namespace settings::panes {

using ServicesRef = const os_actions::Services*;

class AudioPane final : public FramedPane<AudioPane>, public SavesPreferences, public FollowsStoredPreferences {
public:
    // From live state through the services and the audio graph of the
    // machine they run over; without them every request ends with a
    // sentence saying the service is missing.
    static AudioPane new_pane(ServicesRef services);
    static AudioPane over(sound::SoundBackends backends);

    AudioPane(AudioPane&&) noexcept = default;
    AudioPane& operator=(AudioPane&&) = delete;
    ~AudioPane() override;

    void sync(vesk_ui::SyncContext& context, const vesk_ui::FrameInfo& frame) override;
    vesk_ui::Deadline next_wake_deadline() const override;
    std::string_view type_name() const override { return "AudioPane"; }

    const sound::SoundModel& model() const { return *model_; }
    bool saving_preferences() const override { return model_->saving_preferences(); }
    void stored_preferences_read(const prefs::SettingsPrefs& stored) override { model_->follow_stored(stored.audio); }
    // For tests: waits up to `limit` for the calls on the pane's worker.
    bool wait_for_worker(std::chrono::milliseconds limit) const { return model_->wait_for_worker(limit); }

protected:
    vesk_ui::WidgetBox build_view() override;
    bool take_rebuild() override { return model_->take_rebuild(); }

private:
    explicit AudioPane(sound::SoundBackends backends);

    std::unique_ptr<sound::SoundModel> model_;
    std::unique_ptr<sound::SoundControls> sound_controls_;
    bool wake_given_ = false;
};

} // namespace settings::panes
