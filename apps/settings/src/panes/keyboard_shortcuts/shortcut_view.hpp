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
#include "widgets/message.hpp"

namespace settings::panes::shortcuts {

struct ShortcutView {
    const settings_store::hardware::ShortcutConfig& configuration;
    // The recorders' cells by store action.
    const std::map<std::uint8_t, vesk_ui::LocalState<std::string>>& recorders;
    vesk_ui::LocalState<bool> vim_mode;
    // What the last change came to.
    const std::optional<widgets::Message>& message;
    // Why the saved shortcuts do not read: a banner over the page.
    const std::optional<std::string>& unreadable;
};

vesk_ui::WidgetBox build_shortcut_view(const ShortcutView& view);

} // namespace settings::panes::shortcuts
