#pragma once

// The Devices & Sync section's pane: the device-local frame around the
// device-mesh model and its view. Built afresh each time the section is
// selected and joined to the application's cells by the pane factory:
//
//     DeviceMeshPane::new_pane(services).with_command_cell(mesh_commands).with_status_cell(status)

#include <memory>
#include <optional>

#include "operation_status.hpp"
#include "panes/shared/choice_controls.hpp"
#include "panes/shared/device_local_frame.hpp"
#include "panes/shared/follows_stored_preferences.hpp"
#include "panes/shared/preference_saves.hpp"
#include "panes/devices_sync/mesh_model.hpp"
#include "vesk_ui/awaits_answer.hpp"

namespace os_actions {
struct Services;
}

namespace settings::panes {

using ServicesRef = const os_actions::Services*;

class DeviceMeshPane final : public DeviceLocalFrame,
                             public vesk_ui::AwaitsAnswer,
                             public SavesPreferences,
                             public FollowsStoredPreferences {
public:
    // Over this machine's relay configuration, identity and device-mesh
    // files, which its model reads beside the interface thread.
    static DeviceMeshPane new_pane(ServicesRef services);
    static DeviceMeshPane over(device_mesh::MeshEnvironment environment);

    DeviceMeshPane(DeviceMeshPane&&) noexcept = default;
    DeviceMeshPane& operator=(DeviceMeshPane&&) = delete;
    ~DeviceMeshPane() override = default;

    DeviceMeshPane with_command_cell(DeviceMeshCommandCell cell) &&;
    DeviceMeshPane with_status_cell(StatusCell cell) &&;
    const std::optional<DeviceMeshCommandCell>& mesh_command_cell() const { return command_; }

    void sync(vesk_ui::SyncContext& context, const vesk_ui::FrameInfo& frame) override;
    std::optional<vesk_actions::ActionContext> take_change_context() override;
    // Until this device's files are first read, the page is not what a
    // person would look at.
    bool awaits_answer() const override { return model_->awaits_first_reading(); }
    bool saving_preferences() const override { return model_->saving_continuity(); }
    // The continuity choices sit in settings.json beside the record: each
    // reading of the file has them read again, so the switches show another
    // program's choice and the page keeps what the person just did.
    void stored_preferences_read(const prefs::SettingsPrefs&) override { model_->follow_stored_continuity(); }
    std::string_view type_name() const override { return "DeviceMeshPane"; }

    const device_mesh::MeshModel& model() const { return *model_; }

protected:
    vesk_ui::WidgetBox build_view() override;
    bool take_rebuild() override { return model_->take_rebuild(); }

private:
    explicit DeviceMeshPane(device_mesh::MeshEnvironment environment);

    std::unique_ptr<device_mesh::MeshModel> model_;
    std::optional<DeviceMeshCommandCell> command_;
    choices::ChoiceControls choices_;
    bool wake_given_ = false;
};

} // namespace settings::panes
