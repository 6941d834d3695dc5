/*
 * Frames the device-mesh model as a pane. Each sync gathers the controls' input into the form,
 * lets the model work on the form and the cells, and then writes the model's values back for the
 * controls to show. The model is held by pointer, so it stays at one address while the pane is
 * moved through the with_ calls.
 */
#include "panes/devices_sync/devices_sync_pane.hpp"

#include <utility>

#include "catalogue/bindings.hpp"
#include "panes/devices_sync/mesh_view.hpp"

namespace settings::panes {

DeviceMeshPane::DeviceMeshPane(device_mesh::MeshEnvironment environment)
    : model_(std::make_unique<device_mesh::MeshModel>(std::move(environment)))
{
}

DeviceMeshPane DeviceMeshPane::new_pane(ServicesRef)
{
    return DeviceMeshPane(device_mesh::MeshEnvironment::from_environment());
}

DeviceMeshPane DeviceMeshPane::over(device_mesh::MeshEnvironment environment)
{
    return DeviceMeshPane(std::move(environment));
}

DeviceMeshPane DeviceMeshPane::with_command_cell(DeviceMeshCommandCell cell) &&
{
    command_ = std::move(cell);
    return std::move(*this);
}

DeviceMeshPane DeviceMeshPane::with_status_cell(StatusCell cell) &&
{
    cells_.attach_status_cell(std::move(cell));
    return std::move(*this);
}

void DeviceMeshPane::sync(vesk_ui::SyncContext& context, const vesk_ui::FrameInfo& frame)
{
    // A finished revocation worker brings the loop round to show its result.
    if (!wake_given_ && context.wake != nullptr) {
        // The wake is copied, so the callback does not depend on this frame's context still
        // existing.
        model_->set_wake([wake = *context.wake] { wake.wake(); });
        wake_given_ = true;
    }
    (void)collect_control_input();
    (void)choices_.collect(form_);
    // Input must be collected before this call and values published after it; otherwise a click
    // would be overwritten before the model saw it.
    model_->sync(form_, cells_, command_);
    // Bound controls show what the machine has, not what was last clicked:
    // a refused change flips back.
    device_mesh::publish_bound_values(*model_, form_);
    choices_.reflect(form_);
    sync_child(context, frame);
}

std::optional<vesk_actions::ActionContext> DeviceMeshPane::take_change_context()
{
    return change_context("devices-sync", "Devices & Sync", "Change device mesh settings");
}

vesk_ui::WidgetBox DeviceMeshPane::build_view() { return device_mesh::build_mesh_view(*model_, controls_, choices_, form_); }

} // namespace settings::panes
