/*
 * Turns byte counts and storage categories into the short texts shown on the cards.
 */
#include "panes/storage/storage_texts.hpp"

#include <fmt/format.h>

namespace settings::panes::storage {

std::string format_bytes(std::uint64_t bytes)
{
    struct Unit {
        std::uint64_t size;
        std::string_view name;
    };
    // The order matters, as the first unit that fits wins: 12'000'000 is below a GB, reaches a MB
    // and gives "12.0 MB".
    constexpr Unit units[] = {{1'000'000'000, "GB"}, {1'000'000, "MB"}, {1'000, "kB"}};
    for (const auto& unit : units)
        if (unit.size <= bytes)
            return fmt::format("{:.1f} {}", static_cast<double>(bytes) / static_cast<double>(unit.size), unit.name);
    return fmt::format("{} B", bytes);
}

std::string_view storage_category_label(desktop_policy::storage::StorageCategory category)
{
    using desktop_policy::storage::StorageCategory;
    switch (category) {
    case StorageCategory::InstalledApps:
        return "Installed apps";
    case StorageCategory::AppData:
        return "App data";
    case StorageCategory::Cache:
        return "Cache";
    case StorageCategory::SyncedFiles:
        return "Synced files";
    }
    // Reached only by a value outside the four named categories.
    return "Other";
}

} // namespace settings::panes::storage
