#pragma once

// The Updates section's pane: the device-local frame around the updates
// model and its view. Built afresh each time the section is selected and
// joined to the application's cells by the pane factory:
//
//     UpdatesPane::new_pane(services).with_command_cell(commands).with_status_cell(status)

#include <memory>

#include "panes/shared/device_local_frame.hpp"
#include "panes/shared/follows_stored_preferences.hpp"
#include "panes/shared/preference_saves.hpp"
#include "panes/shared/choice_controls.hpp"
#include "panes/shared/reveal_memory.hpp"
#include "panes/updates/updates_model.hpp"

namespace os_actions {
struct Services;
}

namespace settings::panes {

using ServicesRef = const os_actions::Services*;

class UpdatesPane final : public FramedPane<UpdatesPane>, public SavesPreferences, public FollowsStoredPreferences {
public:
    // Reads the preferences; the machine is read on a worker, and the pane
    // says so until it is in.
    static UpdatesPane new_pane(ServicesRef services);
    static UpdatesPane over(updates::UpdateSources sources);

    UpdatesPane(UpdatesPane&&) noexcept = default;
    UpdatesPane& operator=(UpdatesPane&&) = delete;
    ~UpdatesPane() override = default;

    void sync(vesk_ui::SyncContext& context, const vesk_ui::FrameInfo& frame) override;
    bool needs_redraw() const override;
    vesk_ui::Deadline next_wake_deadline() const override;
    std::string_view type_name() const override { return "UpdatesPane"; }

    const updates::UpdatesModel& model() const { return *model_; }
    bool saving_preferences() const override { return model_->saving_preferences(); }
    void stored_preferences_read(const prefs::SettingsPrefs& stored) override { model_->follow_stored(stored.updates); }
    updates::UpdatesModel& model() { return *model_; }

protected:
    vesk_ui::WidgetBox build_view() override;
    bool take_rebuild() override { return model_->take_rebuild(); }

private:
    explicit UpdatesPane(updates::UpdateSources sources);

    std::unique_ptr<updates::UpdatesModel> model_;
    RevealMemory shown_;
    choices::ChoiceControls choices_;
    bool wake_given_ = false;
    bool first_frame_done_ = false;
};

} // namespace settings::panes
