#pragma once

// The Displays section's pane: the device-local frame around the Displays
// model and its view. Built afresh each time the section is selected and
// joined to the application's cells by the pane factory:
//
//     DisplayPane::new_pane(services).with_command_cell(commands).with_status_cell(status)

#include <memory>

#include "panes/shared/follows_stored_preferences.hpp"
#include "panes/shared/preference_saves.hpp"
#include "panes/shared/device_local_frame.hpp"
#include "panes/displays/display_controls.hpp"
#include "panes/displays/display_model.hpp"
#include "vesk_ui/awaits_answer.hpp"
#include "vesk_ui/reveal.hpp"

namespace os_actions {
struct Services;
}

namespace settings::panes {

using ServicesRef = const os_actions::Services*;

class DisplayPane final : public FramedPane<DisplayPane>,
                          public SavesPreferences,
                          public FollowsStoredPreferences,
                          public vesk_ui::AwaitsAnswer {
public:
    // Over the services and this process's settings store.
    static DisplayPane new_pane(ServicesRef services);
    static DisplayPane over(display::DisplayEnvironment environment);

    DisplayPane(DisplayPane&&) noexcept = default;
    DisplayPane& operator=(DisplayPane&&) = delete;
    ~DisplayPane() override = default;

    void sync(vesk_ui::SyncContext& context, const vesk_ui::FrameInfo& frame) override;
    bool needs_animation_frame() const override;
    vesk_ui::Deadline next_wake_deadline() const override;
    std::string_view type_name() const override { return "DisplayPane"; }
    // Until the outputs are first read beside the interface thread.
    bool awaits_answer() const override { return model_->awaits_first_snapshot(); }

    const display::DisplayModel& model() const { return *model_; }
    bool saving_preferences() const override { return model_->saving_preference(); }
    void stored_preferences_read(const prefs::SettingsPrefs& stored) override { model_->follow_stored(stored.display); }

protected:
    vesk_ui::WidgetBox build_view() override;
    bool take_rebuild() override { return model_->take_rebuild(); }

private:
    explicit DisplayPane(display::DisplayEnvironment environment);

    std::unique_ptr<display::DisplayModel> model_;
    std::unique_ptr<display::ChoiceControls> choices_;
    // Made afresh each time a change comes to wait for Apply or Keep; kept
    // across builds until the view has taken it.
    std::shared_ptr<vesk_ui::RevealRequest> answer_wish_;
    vesk_ui::Clock::time_point last_frame_{};
};

} // namespace settings::panes
