#pragma once

// The Screenshots section's pane: one switch, the shutter sound, kept in the
// section's own part of settings.json. The switch keeps the user's input
// under the key's ".edit" key; a change is stored through the preference
// path, as a change from the action host is.

#include <memory>
#include <optional>
#include <string>

#include "catalogue/bindings.hpp"
#include "panes/shared/preference_frame.hpp"

namespace os_actions {
struct Services;
}

namespace settings::panes {

class ScreenshotsPane final : public PreferenceFrame {
public:
    static vesk_ui::WidgetBox new_boxed(const os_actions::Services* services);

    void sync(vesk_ui::SyncContext& context, const vesk_ui::FrameInfo& frame) override;
    std::string_view type_name() const override { return "ScreenshotsPane"; }
    std::optional<vesk_actions::ActionContext> take_change_context() override;
    collab_doc::Document* preference_form(std::string_view key) override;

    bool shutter_sound() const { return shutter_sound_; }

protected:
    vesk_ui::WidgetBox build_view() override;
    // Reads the stored value again and shows it in the switch (after a
    // change that was refused or could not be stored).
    void show_values_in_force() override;

private:
    ScreenshotsPane() = default;
    // The stored value, or the default while none is stored or it does not
    // read.
    void read_stored();

    bool shutter_sound_ = true;
    actions::PaneActionHost action_host_;
    bool announce_pending_ = true;
};

} // namespace settings::panes
