#pragma once

// The Screenshots section's pane: one switch, the shutter sound, kept in the
// section's own part of settings.json. The preference frame reads it, shows
// it and stores a change through the preference path, as a change from the
// action host is.

#include "panes/shared/preference_frame.hpp"

namespace os_actions {
struct Services;
}

namespace settings::panes {

class ScreenshotsPane final : public PreferenceFrame {
public:
    static vesk_ui::WidgetBox new_boxed(const os_actions::Services* services);
    std::string_view type_name() const override { return "ScreenshotsPane"; }

protected:
    vesk_ui::WidgetBox build_view() override;

private:
    ScreenshotsPane();
};

} // namespace settings::panes
