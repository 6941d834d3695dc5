#pragma once

// The sizes and labels every Storage text is made of.

#include <cstdint>
#include <string>
#include <string_view>

#include "desktop_policy/storage.hpp"

namespace settings::panes::storage {

// Decimal units with one decimal ("1.5 GB", "12.0 MB", "1.0 kB"); below a
// kilobyte the whole count ("512 B").
std::string format_bytes(std::uint64_t bytes);

// "Installed apps", "App data", "Cache", "Synced files".
std::string_view storage_category_label(desktop_policy::storage::StorageCategory category);

} // namespace settings::panes::storage
