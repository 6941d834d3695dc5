#pragma once

// The keyboard layouts and layout variants this machine can offer as input
// sources, read from the keyboard extension's rules
// ("/usr/share/X11/xkb/rules/evdev.xml", else ".../base.xml"). The Mouse &
// Keyboard pane labels its sources and fills its picker from this list; the
// catalogue offers the same labels and the operations applied at once look
// them up here, so all three agree.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/system_paths.hpp"

namespace settings::areas::mouse_keyboard {

struct LayoutEntry {
    std::string id;    // "us", or layout and variant joined by ":" ("us:dvorak")
    std::string label; // "English (US)", "English (US) — Dvorak"

    friend bool operator==(const LayoutEntry&, const LayoutEntry&) = default;
};

inline constexpr std::string_view evdev_rules = "/usr/share/X11/xkb/rules/evdev.xml";
inline constexpr std::string_view base_rules = "/usr/share/X11/xkb/rules/base.xml";

// Sixteen common layouts, in their own order: what stands in when no rules
// file gives a layout.
std::vector<LayoutEntry> built_in_layouts();

// Every layout and variant of one rules file in file order; none when the
// file cannot be opened, is not well formed (a truncated file included) or
// lists no layout. Ids that are not valid input sources are left out.
std::optional<std::vector<LayoutEntry>> read_rules_file(const std::filesystem::path& file);

// Drops repeated ids (the first kept), sorts stably by the lower-cased label
// in byte order, and extends every label that two entries share with
// " · " and the id.
std::vector<LayoutEntry> arrange_layouts(std::vector<LayoutEntry> entries);

// The list under the given system root: the first rules file that yields a
// layout, arranged; else the built-in list as it stands. Never empty.
std::vector<LayoutEntry> installed_keyboard_layouts(const vesk::SystemPaths& paths);
// The same under the system root of the environment.
std::vector<LayoutEntry> installed_keyboard_layouts();

// The label of a source id in the list, or the id itself.
std::string label_of(const std::vector<LayoutEntry>& layouts, std::string_view id);

} // namespace settings::areas::mouse_keyboard
