#pragma once

// The Displays, sound and input panes as the application builds them today.
// FIXME: the Keyboard Shortcuts pane's own work (shortcut recording)
// replaces its placeholder. The Displays, Sound and Mouse & Keyboard panes
// are their own (panes/displays/, panes/sound/, panes/input/).

#include "panes/displays/display_pane.hpp"
#include "panes/input/mouse_keyboard_pane.hpp"
#include "panes/placeholder_pane.hpp"
#include "panes/sound/audio_pane.hpp"

namespace settings::panes {

class ShortcutPane final : public PlaceholderPane {
public:
    static vesk_ui::WidgetBox new_boxed(ServicesRef services);
    std::string_view type_name() const override { return "ShortcutPane"; }

private:
    using PlaceholderPane::PlaceholderPane;
};

} // namespace settings::panes
