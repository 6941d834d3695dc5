#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "base/system_paths.hpp"

// Applications known from freedesktop desktop entries ("*.desktop" under the
// "applications" folder of each data directory), with a cache of the scan.
namespace desktop_entry {

struct Entry {
    std::optional<std::string> app_id; // the sandbox's application id ("X-Flatpak"), when declared
    std::string primary_id;            // the desktop file id: "org.gnome.Maps" for ".../org.gnome.Maps.desktop"
    std::string name;

    friend bool operator==(const Entry&, const Entry&) = default;
};

// One entry file's "[Desktop Entry]" group; none for entries that are not
// shown applications (another Type, NoDisplay or Hidden true, no Name).
std::optional<Entry> parse_entry(std::string_view primary_id, std::string_view text);

struct ScanDirs {
    std::vector<std::filesystem::path> applications; // in precedence order

    // $XDG_DATA_HOME/applications (else ~/.local/share/applications), then
    // each of $XDG_DATA_DIRS (else /usr/local/share:/usr/share) with
    // "applications", the system ones read through the system-path root.
    static ScanDirs from_environment(const vesk::SystemPaths& system);
};

// Scans the folders; an id found in an earlier folder hides later ones.
// Entries are in primary-id order.
std::vector<Entry> scan(const ScanDirs& dirs);

namespace cache {

// $XDG_CACHE_HOME/vesk/desktop-entries.json (else ~/.cache/vesk/...).
std::optional<std::filesystem::path> cache_path();

// The entries of the last scan while no scanned folder changed since;
// otherwise a new scan, which is stored for next time (a cache that cannot
// be written is only a slower next call) unless it was made on the
// interface thread, which never waits for a file write.
std::vector<Entry> cached_scan();
std::vector<Entry> cached_scan_with(const ScanDirs& dirs, const std::optional<std::filesystem::path>& cache_file);

} // namespace cache

} // namespace desktop_entry
