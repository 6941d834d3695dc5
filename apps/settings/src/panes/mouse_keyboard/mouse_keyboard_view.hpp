#pragma once

// The controls of the Mouse & Keyboard pane: keyboard, spell checker, input
// sources, pointer, buttons and acceleration, pen and tablet. Every control
// is bound to its action in the application's catalogue; the input and
// keyboard-source actions are applied by the application, which then builds
// the pane afresh.

#include <optional>
#include <string>
#include <vector>

#include "widgets/message.hpp"
#include "areas/mouse_keyboard/keyboard_layouts.hpp"
#include "prefs/prefs.hpp"
#include "vesk_ui/local_state.hpp"
#include "vesk_ui/widget.hpp"

namespace settings::panes::mouse_keyboard {

struct MouseKeyboardView {
    const prefs::SettingsPrefs& preferences; // its input section normalised
    const std::vector<areas::mouse_keyboard::LayoutEntry>& layouts;
    // The text-assistance switches' cells: the pane shows the committed
    // values in them.
    vesk_ui::LocalState<bool> check_spelling;
    vesk_ui::LocalState<bool> auto_correct;
    // Why the last change was refused, when it was.
    std::optional<widgets::Message> error;
    // A switch's change is on its way to the preference document.
    bool saving = false;
};

vesk_ui::WidgetBox build_mouse_keyboard_view(const MouseKeyboardView& view);

// What the pane shows, worked out from the preferences.
double key_repeat_slider_value(const prefs::InputPrefs& input);
std::string key_repeat_hint(const prefs::InputPrefs& input);
std::string compose_key_label(const std::optional<std::string>& compose_key);

} // namespace settings::panes::mouse_keyboard
