#pragma once

// The Storage pane's form keys and button ids. Each key holds a one-shot
// flag that a button or a storage command sets and its handler takes.

#include <string_view>

namespace settings::panes::storage::keys {

inline constexpr std::string_view cleanup = "storage.cleanup.confirmed.edit";
inline constexpr std::string_view free_synced = "storage.sync.free.edit";
inline constexpr std::string_view open_disks = "storage.open.disks.edit";
inline constexpr std::string_view open_backups = "storage.open.backups.edit";

inline constexpr std::string_view cleanup_button = "storage.clean";
inline constexpr std::string_view free_button = "storage.sync.free";
inline constexpr std::string_view disks_button = "storage.disks";
inline constexpr std::string_view backups_button = "storage.backups";

} // namespace settings::panes::storage::keys
