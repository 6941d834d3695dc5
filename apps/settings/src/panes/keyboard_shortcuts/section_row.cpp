// The keyboard_shortcuts section as every part of the application reads it (see
// section_row.hpp).

#include "section_row.hpp"

#include "vesk_ui/widgets/icon.hpp"

namespace settings::registry {

namespace keyboard_shortcuts_words {
using namespace std::string_view_literals;
constexpr std::array keywords{
    "shortcuts"sv, "hotkeys"sv, "keybindings"sv, "keys"sv, "combinations"sv, "accelerators"sv, "workspace"sv,
    "vim navigation"sv, "shortcut"sv};
// The labels of the pane's controls and rows, as the pane shows them.
constexpr std::array labels{
    "desktop navigation"sv, "system"sv, "vim navigation (h j k l)"sv};

using enum actions::PreferenceType;
using S = actions::PreferenceStore;
using actions::exact_key;
using actions::family_key;
constexpr auto keys = std::to_array<actions::PreferenceKey>({
    exact_key("shortcuts.vim_mode", Bool, S::DesktopControls, "Vim navigation (H J K L)"),
    // One key per shortcut of the shortcut table (shortcut_setting_keys).
    family_key("shortcuts.", "", Text, S::Shortcut),
});
} // namespace keyboard_shortcuts_words

constexpr SectionRow keyboard_shortcuts_row{
    .slug = "keyboard_shortcuts",
    .title = "Keyboard Shortcuts",
    .subtitle = "System and workspace keyboard shortcuts",
    .icon = vesk_ui::icon::Keyboard,
    .group = SectionGroup::devices,
    .keywords = keyboard_shortcuts_words::keywords,
    .labels = keyboard_shortcuts_words::labels,
    .preference_keys = keyboard_shortcuts_words::keys,
};

} // namespace settings::registry
