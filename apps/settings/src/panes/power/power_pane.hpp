#pragma once

// The Power section's pane: the device-local frame around the Power model
// and its view. Built afresh each time the section is selected and joined to
// the application's cells by the pane factory:
//
//     PowerPane::new_pane(services).with_command_cell(commands).with_status_cell(status)

#include <memory>
#include <optional>

#include "panes/shared/follows_stored_preferences.hpp"
#include "panes/shared/preference_saves.hpp"
#include "panes/shared/device_local_frame.hpp"
#include "panes/shared/choice_controls.hpp"
#include "panes/power/power_model.hpp"

namespace os_actions {
struct Services;
}

namespace settings::panes {

using ServicesRef = const os_actions::Services*;

class PowerPane final : public FramedPane<PowerPane>, public SavesPreferences, public FollowsStoredPreferences {
public:
    // From live state through the services' power, battery and history
    // modules and the preference document; without services the pane shows
    // what it can and says the power services are missing.
    static PowerPane new_pane(ServicesRef services);
    static PowerPane over(power::PowerSources sources);

    PowerPane(PowerPane&&) noexcept = default;
    PowerPane& operator=(PowerPane&&) = delete;
    ~PowerPane() override = default;

    void sync(vesk_ui::SyncContext& context, const vesk_ui::FrameInfo& frame) override;
    std::optional<vesk_actions::ActionContext> take_change_context() override;
    std::string_view type_name() const override { return "PowerPane"; }

    const power::PowerModel& model() const { return *model_; }
    bool saving_preferences() const override { return model_->saving(); }
    void stored_preferences_read(const prefs::SettingsPrefs& stored) override { model_->follow_stored(stored.power); }

protected:
    vesk_ui::WidgetBox build_view() override;
    bool take_rebuild() override { return model_->take_rebuild(); }

private:
    explicit PowerPane(power::PowerSources sources);

    std::unique_ptr<power::PowerModel> model_;
    bool wake_given_ = false;
    choices::ChoiceControls choices_;
};

} // namespace settings::panes
