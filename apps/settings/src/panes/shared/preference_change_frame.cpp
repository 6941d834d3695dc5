#include "panes/shared/preference_change_frame.hpp"

#include <utility>

#include "actions/operation_encoding.hpp"
#include "base/json/codec.hpp"
#include "catalogue/bindings.hpp"

namespace settings::panes {

void PreferenceChangeFrame::handle_event(const vesk_ui::Event& event, vesk_ui::EventContext& context)
{
    const bool handled_before = context.handled();
    DeviceLocalFrame::handle_event(event, context);
    if (!handled_before && context.handled())
        change_pending_ = true;
}

bool PreferenceChangeFrame::take_structure_dirty()
{
    bool dirty = false;
    if (std::exchange(rebuild_, false)) {
        mark_view_stale();
        dirty = true;
    }
    for (vesk_ui::Widget* child : children_mut())
        dirty = child->take_structure_dirty() || dirty;
    return dirty;
}

std::optional<vesk_actions::ActionContext> PreferenceChangeFrame::take_change_context()
{
    bool child_commit = false;
    for (const vesk_ui::Widget* child : children())
        child_commit = child_commit || child->needs_commit();
    const bool pending = std::exchange(change_pending_, false) || child_commit;
    return actions::preference_context(pending, names_.pane_id, names_.title, names_.label);
}

vesk_ui::InvokeResult PreferenceChangeFrame::invoke_resource_operation(std::uint8_t kind, std::string_view action_id,
                                                                       std::string_view payload)
{
    if (action_id != actions::settings_action_id)
        return DeviceLocalFrame::invoke_resource_operation(kind, action_id, payload);
    auto action = vesk::json::decode<actions::SettingsAction>(payload);
    if (!action)
        return false;
    return take_setting(*action);
}

} // namespace settings::panes
