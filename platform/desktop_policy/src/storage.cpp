/*
 * Finds the user's data and cache folders, measures what lies directly below them, and deletes
 * chosen cache entries. A scan lists the entries of all roots first, then measures them one by one
 * and sorts them at the end. Clean-up takes two steps: a preview fixes the root and the list of
 * items, and applying it takes positions in that same list, so the preview must stay unchanged
 * between the two. Links met below a root are not followed, neither when measuring nor when
 * deleting.
 */
#include "desktop_policy/storage.hpp"

#include <algorithm>
#include <cstdlib>
#include <fmt/format.h>
#include <sys/stat.h>

#include "base/interface_thread.hpp"

namespace desktop_policy::storage {

namespace fs = std::filesystem;

namespace {

std::optional<fs::path> xdg_dir(const char* variable, const char* fallback_below_home)
{
    // A relative value counts as unset, and the folder below HOME is used in its place.
    if (const char* value = std::getenv(variable); value && *value == '/')
        return fs::path(value);
    if (const char* home = std::getenv("HOME"); home && *home)
        return fs::path(home) / fallback_below_home;
    return std::nullopt;
}

// Bytes of the regular files at or below `path`, links not followed.
std::uint64_t measure(const fs::path& path)
{
    std::error_code ec;
    auto status = fs::symlink_status(path, ec);
    if (ec)
        return 0;
    // A path may itself be a file, as a loose file in the cache folder is, and then its own size
    // is the answer. Sizes are file lengths, not blocks on disk, and a file with two hard links
    // below the path counts twice.
    if (fs::is_regular_file(status)) {
        auto size = fs::file_size(path, ec);
        return ec ? 0 : size;
    }
    if (!fs::is_directory(status))
        return 0;
    std::uint64_t total = 0;
    // A folder without read permission is skipped. Any other error in moving on ends the walk, and
    // the bytes added up to then are still returned.
    for (auto it = fs::recursive_directory_iterator(path, fs::directory_options::skip_permission_denied, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        std::error_code entry_ec;
        // is_regular_file follows links, so without this test a link to a file would add the size
        // of its target.
        if (it->is_symlink(entry_ec))
            continue;
        if (it->is_regular_file(entry_ec)) {
            auto size = it->file_size(entry_ec);
            // Each entry has an error code of its own, so a file that vanishes during the walk
            // adds nothing and does not stop the loop, which watches ec.
            if (!entry_ec)
                total += size;
        }
    }
    return total;
}

// The entries directly under `root`, by name; none when it is not a
// readable folder. A root that does not exist yet simply holds nothing.
std::optional<std::vector<fs::path>> children(const fs::path& root)
{
    std::error_code ec;
    auto status = fs::symlink_status(root, ec);
    // Tested before the folder check so that a missing root gives an empty list and not none. To
    // scan_storage it is therefore a measured category without entries, and to
    // preview_cache_cleanup an empty preview.
    if (status.type() == fs::file_type::not_found)
        return std::vector<fs::path>();
    if (!fs::is_directory(status))
        return std::nullopt;
    std::vector<fs::path> out;
    for (auto it = fs::directory_iterator(root, ec); !ec && it != fs::directory_iterator(); it.increment(ec))
        out.push_back(it->path());
    // An error halfway drops the names gathered so far, so a caller never takes a partial list for
    // the whole folder.
    if (ec)
        return std::nullopt;
    // Directory iteration has no defined order; sorting gives the preview positions a repeatable
    // one.
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace

StorageRoots StorageRoots::discover()
{
    StorageRoots roots;
    roots.app_data_root = xdg_dir("XDG_DATA_HOME", ".local/share");
    roots.cache_root = xdg_dir("XDG_CACHE_HOME", ".cache");
    // With only HOME=/h set this gives /h/.local/share/vesk/apps. The root follows XDG_DATA_HOME,
    // so it lies inside the data folder, which scan_storage has to allow for.
    if (roots.app_data_root)
        roots.installed_apps_root = *roots.app_data_root / "vesk" / "apps";
    return roots;
}

std::map<StorageCategory, std::uint64_t> StorageSnapshot::totals() const
{
    std::map<StorageCategory, std::uint64_t> out;
    for (const auto& e : entries)
        out[e.category] += e.size;
    return out;
}

StorageSnapshot scan_storage(const StorageRoots& roots) { return scan_storage(roots, ScanProgress()); }

StorageSnapshot scan_storage(const StorageRoots& roots, const ScanProgress& progress)
{
    // The entries are listed first and measured after, so progress can be
    // told against the whole.
    StorageSnapshot snapshot;
    // Adds one entry of size 0 for each child of a root, apart from `skip`. An unknown root, or
    // one that children refuses, marks the category as unmeasured instead.
    auto scan = [&](const std::optional<fs::path>& root, StorageCategory category, const std::optional<fs::path>& skip) {
        auto list = root ? children(*root) : std::nullopt;
        if (!list) {
            snapshot.unmeasured.push_back(category);
            return;
        }
        for (const auto& child : *list) {
            // The installed applications live inside the data folder; they
            // are counted once, as installed apps.
            if (skip && child == *skip)
                continue;
            snapshot.entries.push_back({child.filename().string(), child, 0, category});
        }
    };
    scan(roots.installed_apps_root, StorageCategory::InstalledApps, std::nullopt);
    std::optional<fs::path> vesk_data;
    // Only a layout of the form data/vesk/apps is split up. With data root /d and applications in
    // /d/vesk/apps, vesk_data is /d/vesk: the scan below leaves that folder out as a whole, and
    // its other children are then added one by one. With any other layout nothing is skipped.
    if (roots.app_data_root && roots.installed_apps_root && roots.installed_apps_root->parent_path().parent_path() == *roots.app_data_root)
        vesk_data = roots.installed_apps_root->parent_path();
    scan(roots.app_data_root, StorageCategory::AppData, vesk_data);
    if (vesk_data) {
        // Vesk's own data besides the installed applications is app data.
        if (auto own = children(*vesk_data))
            for (const auto& child : *own)
                if (child != *roots.installed_apps_root)
                    snapshot.entries.push_back({"vesk/" + child.filename().string(), child, 0, StorageCategory::AppData});
    }
    scan(roots.cache_root, StorageCategory::Cache, std::nullopt);
    snapshot.unmeasured.push_back(StorageCategory::SyncedFiles);
    // Categories were added in scan order; sorting puts them in enumerator order.
    std::sort(snapshot.unmeasured.begin(), snapshot.unmeasured.end());
    const std::size_t total = snapshot.entries.size();
    if (progress)
        progress(0, total);
    // Sizes are filled in by index, so the list must not be changed or sorted until this loop is
    // done.
    for (std::size_t i = 0; i < total; ++i) {
        snapshot.entries[i].size = measure(snapshot.entries[i].path);
        if (progress)
            progress(i + 1, total);
    }
    // Sorting is needed even though children sorts by path, because the "vesk/" entries were added
    // after the rest of the app data.
    std::stable_sort(snapshot.entries.begin(), snapshot.entries.end(), [](const StorageEntry& a, const StorageEntry& b) {
        return a.category != b.category ? a.category < b.category : a.name < b.name;
    });
    return snapshot;
}

vesk::Result<CleanupPreview> preview_cache_cleanup(const fs::path& cache_root)
{
    auto list = children(cache_root);
    if (!list)
        return vesk::fail(fmt::format("{} is not a readable folder", cache_root.string()));
    CleanupPreview preview;
    preview.root = cache_root;
    for (const auto& child : *list) {
        auto size = measure(child);
        // Items stay in the order of children; their index here is the position apply_cleanup
        // expects.
        preview.items.push_back({child, size});
        preview.total += size;
    }
    return preview;
}

std::expected<void, CleanupError> apply_cleanup(const CleanupPreview& preview, const std::vector<std::size_t>& positions)
{
    vesk::refuse_file_access_on_interface_thread("storage::apply_cleanup", preview.root.native());
    // Nothing chosen counts as success, even when the root is gone by now.
    if (positions.empty())
        return {};
    std::error_code ec;
    // The root must still be the real folder that was previewed, not a link
    // put in its place since.
    if (!fs::is_directory(fs::symlink_status(preview.root, ec)))
        return std::unexpected(CleanupError{fmt::format("{} is no longer a folder", preview.root.string())});
    std::size_t failed = 0;
    std::string first_error;
    // All positions are checked before the first removal, so one bad position makes the call fail
    // with nothing deleted.
    for (auto position : positions) {
        if (position >= preview.items.size())
            return std::unexpected(CleanupError{fmt::format("item {} is not part of the clean-up preview", position)});
    }
    for (auto position : positions) {
        const auto& item = preview.items[position];
        // The items come from the caller's preview, so each path is compared with the root again:
        // for root /c, "/c/a" passes, while "/c/a/b" and "/c/.." are counted as failed and left
        // alone.
        if (item.path.parent_path() != preview.root || item.path.filename().empty() || item.path.filename() == "." ||
            item.path.filename() == "..") {
            ++failed;
            if (first_error.empty())
                first_error = fmt::format("{} is not directly inside {}", item.path.string(), preview.root.string());
            continue;
        }
        std::error_code remove_ec;
        // A position given twice does no harm once the item is gone: remove_all reports no error
        // for a missing path.
        fs::remove_all(item.path, remove_ec);
        if (remove_ec && remove_ec != std::errc::no_such_file_or_directory) {
            ++failed;
            if (first_error.empty())
                first_error = fmt::format("{}: {}", item.path.string(), remove_ec.message());
        }
    }
    // Counts are per position and only the first reason is kept, as in "1 of 3 items could not be
    // removed". The items that did not fail are already deleted by then.
    if (failed)
        return std::unexpected(CleanupError{fmt::format("{} of {} items could not be removed; first: {}", failed, positions.size(), first_error)});
    return {};
}

} // namespace desktop_policy::storage
