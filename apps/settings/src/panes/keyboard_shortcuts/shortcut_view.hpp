#pragma once

// The controls of the Keyboard Shortcuts pane: the "System" card with the
// shell's own shortcuts, and the "Desktop navigation" card with the vim
// switch and the navigation shortcuts, each a recorder showing the chord in
// force and the desktop's default.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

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
    // Why the saved shortcuts or desktop controls do not read: a banner over
    // the page.
    const std::optional<std::string>& unreadable;
    // Which of them does not read: its controls are shown, not offered, as
    // no change of them could be stored.
    bool shortcuts_unread = false;
    bool controls_unread = false;
};

vesk_ui::WidgetBox build_shortcut_view(const ShortcutView& view);

// What the page shows until the stored shortcuts are read.
inline constexpr std::string_view reading_shortcuts = "Reading your keyboard shortcuts\u2026";
vesk_ui::WidgetBox build_reading_view();

} // namespace settings::panes::shortcuts
