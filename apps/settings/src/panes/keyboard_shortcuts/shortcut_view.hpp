#pragma once

// The controls of the Keyboard Shortcuts pane: the "System" card with the
// shell's own shortcuts, and the "Desktop navigation" card with the vim
// switch and the navigation shortcuts, each a recorder showing the chord in
// force and the desktop's default.

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "settings_store/hardware/shortcuts.hpp"
#include "vesk_ui/local_state.hpp"
#include "vesk_ui/widget.hpp"

namespace settings::panes::shortcuts {

struct ShortcutView {
    const settings_store::hardware::ShortcutConfig& configuration;
    // The recorders' cells by store action.
    const std::map<std::uint8_t, vesk_ui::LocalState<std::string>>& recorders;
    vesk_ui::LocalState<bool> vim_mode;
    const std::optional<std::string>& status;
    bool status_is_error = false;
};

vesk_ui::WidgetBox build_shortcut_view(const ShortcutView& view);

} // namespace settings::panes::shortcuts
