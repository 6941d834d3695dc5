#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"

// Desktop shortcuts and desktop controls, read by the compositor.
namespace settings_store::hardware {

// A key with its modifiers. Text form: the modifiers in the order Super,
// Ctrl, Alt, Shift, then the key, joined by "+" ("Super+Shift+/",
// "Ctrl+Alt+Delete", "F1"). Letters are upper case; other keys are their
// character or a name (Space, Tab, Return, Escape, BackSpace, Delete, Insert,
// Home, End, PageUp, PageDown, Left, Right, Up, Down, Print, Menu, F1..F24).
struct KeyChord {
    enum Modifier : std::uint8_t { Super = 1, Ctrl = 2, Alt = 4, Shift = 8 };

    std::uint8_t modifiers = 0;
    std::string key;

    // Modifier and key names are read case-insensitively, with the usual
    // aliases (Control, Meta, Logo, Enter, Esc, Page_Up, "Page Up", ...). A chord needs a
    // modifier unless its key is a function key, so typing is never taken.
    static std::optional<KeyChord> parse(std::string_view text);
    std::string display() const;

    friend bool operator==(const KeyChord&, const KeyChord&) = default;
};

// The store's numbering of its shortcut actions (one byte each).
inline constexpr std::uint8_t shortcut_action_count = 21;
inline constexpr std::array<std::string_view, shortcut_action_count> shortcut_action_names = {
    "search",                       // 0
    "overview",                     // 1
    "lock",                         // 2
    "quick_settings",               // 3
    "help",                         // 4
    "focus_previous_window",        // 5
    "focus_next_window",            // 6
    "previous_tab",                 // 7
    "next_tab",                     // 8
    "previous_strip",               // 9
    "next_strip",                   // 10
    "previous_workspace",           // 11
    "next_workspace",               // 12
    "move_window_previous_strip",   // 13
    "move_window_next_strip",       // 14
    "move_window_previous_workspace", // 15
    "move_window_next_workspace",   // 16
    "move_group_left",              // 17
    "move_group_right",             // 18
    "resize_narrower",              // 19
    "resize_wider",                 // 20
};

struct ShortcutConfig {
    std::map<std::uint8_t, KeyChord> bindings; // action index -> chord; absent: unbound

    // The desktop's shipped bindings.
    static ShortcutConfig defaults();

    // "shortcuts.json" in the configuration root.
    static std::optional<std::filesystem::path> path();

    // The stored configuration; the defaults when there is none or it cannot
    // be read. An action the file does not mention keeps its default.
    static ShortcutConfig load();
    static vesk::Result<ShortcutConfig> load_at(const std::filesystem::path& file);

    // What binding `action` answers: the chord (none: unbound), or a refusal.
    using DecideBinding = std::function<vesk::Result<std::optional<KeyChord>>(const ShortcutConfig& stored)>;
    // Changes the binding of one action in the stored file, on the one way a
    // stored file is changed (settings_store::change_json_file: under its
    // lock with a bounded wait, never on the interface thread). `decide` is
    // given the configuration as stored then; only that action's binding is
    // written, so the bindings of actions this build does not know and every
    // other member stay. A file that does not read is refused and left as
    // it is. Answers whether the file was written (false: already so).
    static vesk::Result<bool> change_binding_at(const std::filesystem::path& file, std::uint8_t action,
                                                const DecideBinding& decide);

    const KeyChord* chord(std::uint8_t action) const;

    // Binds `chord` to `action`. None when accepted; otherwise the action
    // that refuses it: the one already bound to the chord, or `action`
    // itself when it is not a known action.
    std::optional<std::uint8_t> set(std::uint8_t action, const KeyChord& chord);

    friend bool operator==(const ShortcutConfig&, const ShortcutConfig&) = default;
};

struct DesktopControlsConfig {
    bool vim_navigation = false; // move focus and view with H, J, K and L

    // "desktop-controls.json" in the configuration root.
    static std::optional<std::filesystem::path> path();
    static DesktopControlsConfig load();
    static vesk::Result<DesktopControlsConfig> load_at(const std::filesystem::path& file);

    // Sets vim navigation in the stored file as ShortcutConfig::change_binding_at
    // changes a binding: only that member, the others kept. Answers whether
    // the file was written (false: already so).
    static vesk::Result<bool> change_vim_navigation_at(const std::filesystem::path& file, bool on);

    friend bool operator==(const DesktopControlsConfig&, const DesktopControlsConfig&) = default;
};

} // namespace settings_store::hardware
