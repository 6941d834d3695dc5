#pragma once

// The Storage pane's form keys and button ids. Each key holds a one-shot
// flag that a button or a storage command sets and its handler takes.

#include <string_view>

namespace settings::panes::storage::keys {

inline constexpr std::string_view cleanup = "storage.cleanup.confirmed.edit";
// The button's first press only asks; the second step confirms (cleanup)
// or backs out.
inline constexpr std::string_view cleanup_ask = "storage.cleanup.ask.edit";
inline constexpr std::string_view cleanup_keep = "storage.cleanup.keep.edit";
inline constexpr std::string_view free_synced = "storage.sync.free.edit";
inline constexpr std::string_view open_disks = "storage.open.disks.edit";
inline constexpr std::string_view open_backups = "storage.open.backups.edit";

inline constexpr std::string_view cleanup_button = "storage.clean";
inline constexpr std::string_view cleanup_confirm_button = "storage.clean.confirm";
inline constexpr std::string_view cleanup_keep_button = "storage.clean.keep";
inline constexpr std::string_view free_button = "storage.sync.free";
inline constexpr std::string_view disks_button = "storage.disks";
inline constexpr std::string_view backups_button = "storage.backups";

} // namespace settings::panes::storage::keys
