#pragma once

// The Displays, sound and input panes: each in its own folder
// (panes/displays/, panes/sound/, panes/input/, panes/shortcuts/).

#include "panes/displays/display_pane.hpp"
#include "panes/input/mouse_keyboard_pane.hpp"
#include "panes/shortcuts/shortcut_pane.hpp"
#include "panes/sound/audio_pane.hpp"
