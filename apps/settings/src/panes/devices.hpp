#pragma once

// The Displays, sound and input panes as the application builds them today.
// FIXME: the Displays, Mouse & Keyboard and Keyboard Shortcuts panes' own
// work (output layout and brightness workers, pointer and keyboard settings,
// shortcut recording, and performing their commands) replaces these
// placeholders.

#include "panes/placeholder_pane.hpp"
#include "panes/sound/audio_pane.hpp"

namespace settings::panes {

class DisplayPane final : public DeviceLocalPane<DisplayPane> {
public:
    static DisplayPane new_pane(ServicesRef services);
    std::string_view type_name() const override { return "DisplayPane"; }

private:
    using DeviceLocalPane::DeviceLocalPane;
};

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
