/*
 * Connects a pane's own controls with preference changes from elsewhere: pending edits go out
 * under the names given at construction, and an operation carrying the settings action id is
 * decoded and handed to the derived pane's `take_setting`.
 */
#include "panes/shared/preference_change_frame.hpp"

#include "actions/operation_encoding.hpp"
#include "base/json/codec.hpp"
#include "catalogue/bindings.hpp"

namespace settings::panes {

std::optional<vesk_actions::ActionContext> PreferenceChangeFrame::take_change_context()
{
    return change_context(names_.pane_id, names_.title, names_.label);
}

vesk_ui::InvokeResult PreferenceChangeFrame::invoke_resource_operation(std::uint8_t kind, std::string_view action_id,
                                                                       std::string_view payload)
{
    if (action_id != actions::settings_action_id)
        return DeviceLocalFrame::invoke_resource_operation(kind, action_id, payload);
    auto action = vesk::json::decode<actions::SettingsAction>(payload);
    // A payload that does not decode answers false, just as `take_setting` does for a key the pane
    // does not hold.
    if (!action)
        return false;
    return take_setting(*action);
}

} // namespace settings::panes
