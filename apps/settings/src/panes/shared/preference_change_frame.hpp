#pragma once

// A device-local pane that stores settings of its own and announces each
// change the user makes as a preference change (Mouse & Keyboard, Keyboard
// Shortcuts): an event its controls handled, or an edit a child still holds,
// is a change to announce, and a preference change of its keys that arrives
// while it is open reaches `take_setting` decoded.

#include <cstdint>
#include <optional>
#include <string_view>

#include "panes/shared/device_local_frame.hpp"

namespace settings::actions {
struct SettingsAction;
}

namespace settings::panes {

class PreferenceChangeFrame : public DeviceLocalFrame {
public:
    std::optional<vesk_actions::ActionContext> take_change_context() override;
    // The preference action goes to `take_setting`; any other to the frame.
    vesk_ui::InvokeResult invoke_resource_operation(std::uint8_t kind, std::string_view action_id,
                                                    std::string_view payload) override;

protected:
    // What a change is announced as: the pane's id, its title and the
    // change's label.
    struct ChangeNames {
        std::string_view pane_id;
        std::string_view title;
        std::string_view label;
    };

    explicit PreferenceChangeFrame(ChangeNames names) : names_(names) {}
    PreferenceChangeFrame(PreferenceChangeFrame&&) noexcept = default;
    PreferenceChangeFrame& operator=(PreferenceChangeFrame&&) noexcept = default;

    // A preference change while the pane is open: false when it is not one
    // of the pane's keys, the failure sentence when it was not kept.
    virtual vesk_ui::InvokeResult take_setting(const actions::SettingsAction& action) = 0;

private:
    ChangeNames names_;
};

} // namespace settings::panes
