#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/result.hpp"

// Where the user's storage goes, and the clean-up of application caches.
namespace desktop_policy::storage {

// One-byte storage categories.
enum class StorageCategory : std::uint8_t { InstalledApps = 0, AppData = 1, Cache = 2, SyncedFiles = 3 };

struct StorageRoots {
    std::optional<std::filesystem::path> installed_apps_root; // $XDG_DATA_HOME/vesk/apps
    std::optional<std::filesystem::path> app_data_root;       // $XDG_DATA_HOME
    std::optional<std::filesystem::path> cache_root;          // $XDG_CACHE_HOME

    // From the XDG variables, falling back to the folders under $HOME; a
    // root is none when no home is known.
    static StorageRoots discover();
};

struct StorageEntry {
    std::string name;
    std::filesystem::path path;
    std::uint64_t size = 0; // bytes of the regular files below it
    StorageCategory category = StorageCategory::Cache;

    friend bool operator==(const StorageEntry&, const StorageEntry&) = default;
};

struct StorageSnapshot {
    std::vector<StorageEntry> entries;          // by category, then name
    std::vector<StorageCategory> unmeasured;    // categories the scan could not measure

    std::map<StorageCategory, std::uint64_t> totals() const;
};

// Measures every folder directly under each root, one entry per folder (or
// file). Symbolic links are not followed and unreadable parts count as 0.
// Synced files belong to the sync-storage service and are always unmeasured
// here, as is a category whose root is unknown or missing. Cannot fail.
StorageSnapshot scan_storage(const StorageRoots& roots);

// Told, on the scanning thread, how many entries are measured out of how
// many were found; called once with (0, total) before the first and after
// each entry.
using ScanProgress = std::function<void(std::size_t done, std::size_t total)>;
StorageSnapshot scan_storage(const StorageRoots& roots, const ScanProgress& progress);

struct CleanupItem {
    std::filesystem::path path;
    std::uint64_t size = 0;

    friend bool operator==(const CleanupItem&, const CleanupItem&) = default;
};

struct CleanupPreview {
    std::filesystem::path root;
    std::vector<CleanupItem> items; // every entry directly under the cache root, by name
    std::uint64_t total = 0;
};

vesk::Result<CleanupPreview> preview_cache_cleanup(const std::filesystem::path& cache_root);

struct CleanupError {
    std::string text;
    const std::string& display() const { return text; }
};

// Removes the previewed items at `positions`. Only direct children of the
// previewed root are ever removed, a link is removed as a link, and an item
// already gone counts as removed. Every item is attempted; the error reports
// the ones that could not be removed.
std::expected<void, CleanupError> apply_cleanup(const CleanupPreview& preview, const std::vector<std::size_t>& positions);

} // namespace desktop_policy::storage
