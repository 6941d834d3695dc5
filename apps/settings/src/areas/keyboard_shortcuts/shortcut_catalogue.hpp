#pragma once

// The desktop shortcuts the Keyboard Shortcuts pane offers, and the check a
// new chord for one of them has to pass before it is stored.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.hpp"
#include "settings_store/hardware/shortcuts.hpp"

namespace settings::areas::keyboard_shortcuts {

struct ShortcutRecord {
    std::string_view id;    // also its form key and preference key ("shortcuts.search")
    std::string_view title; // "Open search"
    std::uint8_t action;    // the settings store's number of the action
    std::string_view description;
};

inline constexpr std::string_view vim_mode_key = "shortcuts.vim_mode";

// The seventeen shortcuts in the order the pane lists them.
const std::array<ShortcutRecord, 17>& shortcut_catalogue();
// (id, title) of each, in the same order.
std::vector<std::pair<std::string_view, std::string_view>> shortcut_titles();
const ShortcutRecord* shortcut_by_id(std::string_view id);

// How people read the store's action: the pane's title, or its name in
// words for the actions the pane does not list ("Move window next strip").
std::string action_title(std::uint8_t action);

// The chord `text` asks for `action` in `config`: the chord, or the
// sentence why it cannot have it ("Super+O is already used by Workspace
// overview"). Nothing is changed.
vesk::Result<settings_store::hardware::KeyChord> check_chord(const settings_store::hardware::ShortcutConfig& config,
                                                             std::uint8_t action, std::string_view text);

} // namespace settings::areas::keyboard_shortcuts
