// The storage section as every part of the application reads it (see
// section_row.hpp).

#include "section_row.hpp"

#include "actions/operation_encoding.hpp"
#include "vesk_ui/widgets/icon.hpp"

namespace settings::registry {

namespace storage_words {
using namespace std::string_view_literals;
constexpr std::array keywords{
    "disk space"sv, "cache"sv, "cleanup"sv, "app data"sv, "synced files"sv, "backup"sv, "application caches"sv,
    "backups"sv, "disks"sv, "safe to free"sv, "free space"sv};
// The labels of the pane's controls and rows, as the pane shows them.
constexpr std::array labels{
    "cache cleanup"sv, "cache cleanup preview"sv, "largest items"sv, "on this device"sv, "storage tools"sv,
    "storage use"sv, "synced storage"sv};
} // namespace storage_words

constexpr SectionRow storage_row{
    .slug = "storage",
    .title = "Storage",
    .subtitle = "Apps, data, cache, and synced files",
    .icon = vesk_ui::icon::Storage,
    .group = SectionGroup::system,
    .keywords = storage_words::keywords,
    .labels = storage_words::labels,
    .operations = {actions::storage_operation_id},
};

} // namespace settings::registry
