#pragma once

// The Displays, sound and input panes as the application builds them today.
// FIXME: the Mouse & Keyboard and Keyboard Shortcuts panes' own work
// (pointer and keyboard settings, shortcut recording, and performing their
// commands) replaces these placeholders. The Displays and Sound panes are
// their own (panes/displays/, panes/sound/).

#include "panes/displays/display_pane.hpp"
#include "panes/placeholder_pane.hpp"
#include "panes/sound/audio_pane.hpp"

namespace settings::panes {

// Takes the status cell only: its input changes are applied by the
// application itself.
class MouseKeyboardPane final : public PlaceholderPane {
public:
    static MouseKeyboardPane new_pane(ServicesRef services);
    MouseKeyboardPane with_status_cell(StatusCell cell) &&;
    std::string_view type_name() const override { return "MouseKeyboardPane"; }

private:
    using PlaceholderPane::PlaceholderPane;
};

class ShortcutPane final : public PlaceholderPane {
public:
    static vesk_ui::WidgetBox new_boxed(ServicesRef services);
    std::string_view type_name() const override { return "ShortcutPane"; }

private:
    using PlaceholderPane::PlaceholderPane;
};

} // namespace settings::panes
