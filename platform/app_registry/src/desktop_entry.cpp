/*
 * Turns folders of desktop entry files into a sorted list of shown applications and keeps that
 * list in a JSON cache. A cached call first stamps the folder tree with modification times, serves
 * the stored list if its stamp is equal, and otherwise scans, parses the files and stores the
 * result beside the stamp. The order of the folders carries precedence from the environment
 * through to the scan. Calls share no state in memory; what links them is the cache file, written
 * under a document lock.
 */
#include "app_registry/desktop_entry.hpp"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fmt/format.h>
#include <map>
#include <nlohmann/json.hpp>
#include <set>

#include "settings_store/document_lock.hpp"
#include "settings_store/store_write.hpp"
#include "base/interface_thread.hpp"
#include "base/read_file.hpp"
#include "settings_store/strict_json.hpp"

namespace desktop_entry {

namespace fs = std::filesystem;
using Value = nlohmann::ordered_json;

namespace {

std::string_view trim(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    // The carriage return is stripped at the end only, so files with CRLF line ends parse like
    // those with LF.
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

// Resolves backslash escapes in one left-to-right pass, so "Okular\sViewer" becomes "Okular
// Viewer". An unknown escape loses its backslash and keeps the character; a doubled backslash
// gives one.
std::string unescape(std::string_view value)
{
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        // A backslash that ends the value has nothing to escape and is kept; this test also keeps
        // the ++i below in range.
        if (value[i] != '\\' || i + 1 == value.size()) {
            out += value[i];
            continue;
        }
        switch (value[++i]) {
        case 's':
            out += ' ';
            break;
        case 'n':
            out += '\n';
            break;
        case 't':
            out += '\t';
            break;
        case 'r':
            out += '\r';
            break;
        default:
            out += value[i];
        }
    }
    return out;
}

// A relative or empty variable counts as unset: with XDG_CACHE_HOME "cache" and HOME "/home/ann"
// the result is "/home/ann/.cache". None when HOME is unset or empty as well.
std::optional<fs::path> xdg(const char* variable, const char* below_home)
{
    if (const char* v = std::getenv(variable); v && *v == '/')
        return fs::path(v);
    if (const char* home = std::getenv("HOME"); home && *home)
        return fs::path(home) / below_home;
    return std::nullopt;
}

// The desktop file id of a file below an applications folder: its path
// relative to the folder with "/" turned into "-", without ".desktop".
std::string desktop_id(const fs::path& folder, const fs::path& file)
{
    // "kde/okular.desktop" below the folder gives "kde-okular". The last eight characters are cut
    // unchecked, so callers must pass only files with the ".desktop" extension, as scan does.
    auto relative = file.lexically_relative(folder).string();
    std::replace(relative.begin(), relative.end(), '/', '-');
    return relative.substr(0, relative.size() - std::string_view(".desktop").size());
}

// Every folder below the scanned ones with its modification time: a file
// added, removed or replaced (installers rename into place) changes them.
Value stamp_of(const ScanDirs& dirs)
{
    Value stamp = Value::array();
    for (const auto& dir : dirs.applications) {
        std::error_code ec;
        auto note = [&](const fs::path& p) {
            std::error_code time_ec;
            auto time = fs::last_write_time(p, time_ec);
            // A folder whose time cannot be read is still listed, with -1, so its presence remains
            // part of the stamp.
            auto ns = time_ec ? -1 : std::chrono::duration_cast<std::chrono::nanoseconds>(time.time_since_epoch()).count();
            stamp.push_back(Value{p.string(), ns});
        };
        if (!fs::is_directory(dir, ec)) {
            // A missing folder is recorded with null rather than left out, so creating it later
            // changes the stamp and forces a new scan.
            stamp.push_back(Value{dir.string(), nullptr});
            continue;
        }
        note(dir);
        for (auto it = fs::recursive_directory_iterator(dir, fs::directory_options::skip_permission_denied, ec);
             !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
            std::error_code entry_ec;
            if (it->is_directory(entry_ec))
                note(it->path());
        }
    }
    return stamp;
}

Value to_json(const std::vector<Entry>& entries)
{
    Value list = Value::array();
    for (const auto& e : entries)
        list.push_back(Value{{"app_id", e.app_id ? Value(*e.app_id) : Value()}, {"primary_id", e.primary_id}, {"name", e.name}});
    return list;
}

// All or nothing: one malformed item rejects the whole list, and the caller then scans again
// instead of serving part of it.
std::optional<std::vector<Entry>> entries_from_json(const Value& list)
{
    constexpr std::string_view keys[] = {"app_id", "primary_id", "name"};
    if (!list.is_array())
        return std::nullopt;
    std::vector<Entry> out;
    for (const auto& item : list) {
        auto f = settings_store::json::Fields::of(item, "Entry", keys);
        if (!f)
            return std::nullopt;
        Entry e;
        if (!f->read("app_id", e.app_id) || !f->read("primary_id", e.primary_id) || !f->read("name", e.name))
            return std::nullopt;
        out.push_back(std::move(e));
    }
    return out;
}

} // namespace

std::optional<Entry> parse_entry(std::string_view primary_id, std::string_view text)
{
    bool in_group = false;
    std::map<std::string, std::string, std::less<>> keys;
    while (!text.empty()) {
        auto end = text.find('\n');
        auto line = trim(text.substr(0, end));
        // Without a further newline the rest becomes empty, which ends the loop after a last line
        // that has no line end.
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (line.empty() || line.front() == '#')
            continue;
        if (line.front() == '[') {
            if (in_group)
                break; // only the first group matters
            // Groups ahead of "[Desktop Entry]" are passed over with in_group false; the next
            // header after it ends the parse.
            in_group = line == "[Desktop Entry]";
            continue;
        }
        auto eq = line.find('=');
        if (!in_group || eq == std::string_view::npos)
            continue;
        auto key = trim(line.substr(0, eq));
        if (key.find('[') != std::string_view::npos)
            continue; // localised values
        // The first value of a repeated key wins. Trimming comes before unescaping, so a space
        // written as "\s" at either end of a value survives.
        keys.try_emplace(std::string(key), unescape(trim(line.substr(eq + 1))));
    }
    auto value = [&](std::string_view key) -> std::optional<std::string> {
        auto it = keys.find(key);
        return it == keys.end() ? std::nullopt : std::optional<std::string>(it->second);
    };
    // A missing key compares unequal to any text: no Type means no entry, while no NoDisplay or
    // Hidden means shown. Only the exact text "true" hides.
    if (value("Type") != "Application" || value("NoDisplay") == "true" || value("Hidden") == "true")
        return std::nullopt;
    auto name = value("Name");
    if (!name || name->empty())
        return std::nullopt;
    Entry entry{value("X-Flatpak"), std::string(primary_id), std::move(*name)};
    // An empty X-Flatpak is treated as not declared, so app_id is never an empty string here.
    if (entry.app_id && entry.app_id->empty())
        entry.app_id.reset();
    return entry;
}

ScanDirs ScanDirs::from_environment(const vesk::SystemPaths& system)
{
    ScanDirs dirs;
    if (auto data = xdg("XDG_DATA_HOME", ".local/share"))
        dirs.applications.push_back(*data / "applications");
    std::string data_dirs = "/usr/local/share:/usr/share";
    if (const char* v = std::getenv("XDG_DATA_DIRS"); v && *v)
        data_dirs = v;
    std::string_view rest = data_dirs;
    while (!rest.empty()) {
        auto colon = rest.find(':');
        auto dir = rest.substr(0, colon);
        rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
        // Empty and relative parts are dropped: "/usr/share:relative" adds one folder. Only these
        // folders go through the system root; the user's folder above is used as it is.
        if (!dir.empty() && dir.front() == '/')
            dirs.applications.push_back(system.resolve(dir) / "applications");
    }
    return dirs;
}

std::vector<Entry> scan(const ScanDirs& dirs)
{
    std::map<std::string, Entry> found;
    std::set<std::string> seen; // ids taken by an earlier folder, shown or not
    for (const auto& dir : dirs.applications) {
        std::error_code ec;
        if (!fs::is_directory(dir, ec))
            continue;
        std::vector<fs::path> files;
        for (auto it = fs::recursive_directory_iterator(dir, fs::directory_options::skip_permission_denied, ec);
             !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
            std::error_code entry_ec;
            if (it->path().extension() == ".desktop" && it->is_regular_file(entry_ec))
                files.push_back(it->path());
        }
        // Directory iteration has no fixed order. Sorting settles which file wins when two in one
        // folder share an id: "a/b.desktop" and "a-b.desktop" both give "a-b", and the first sorts
        // ahead because "a" is less than "a-b.desktop".
        std::sort(files.begin(), files.end());
        for (const auto& file : files) {
            auto id = desktop_id(dir, file);
            // The id is claimed before the file is read or parsed, so a user's entry with
            // Hidden=true, or one that cannot be read, still hides the system's entry of that id.
            if (!seen.insert(id).second)
                continue;
            auto text = vesk::read_file(file, 1u << 20);
            if (!text)
                continue;
            if (auto entry = parse_entry(id, *text))
                found.emplace(id, std::move(*entry));
        }
    }
    // The map is keyed by id, so walking it gives the promised primary-id order without another
    // sort.
    std::vector<Entry> out;
    for (auto& [id, entry] : found)
        out.push_back(std::move(entry));
    return out;
}

namespace cache {

std::optional<fs::path> cache_path()
{
    auto root = xdg("XDG_CACHE_HOME", ".cache");
    if (!root)
        return std::nullopt;
    return *root / "vesk" / "desktop-entries.json";
}

std::vector<Entry> cached_scan()
{
    return cached_scan_with(ScanDirs::from_environment(vesk::SystemPaths::from_environment()), cache_path());
}

std::vector<Entry> cached_scan_with(const ScanDirs& dirs, const std::optional<fs::path>& cache_file)
{
    // Taken before the scan on purpose: if a folder changes while the scan runs, the stored stamp
    // is already out of date and the next call scans again. A stamp taken afterwards could mark an
    // old list as current.
    auto stamp = stamp_of(dirs);
    if (cache_file) {
        if (auto text = vesk::read_file(*cache_file, 16u << 20)) {
            auto stored = settings_store::json::parse_strict(*text);
            // The object check must come first, since value() throws on other JSON types. A
            // missing stamp reads as null, which never equals the array from stamp_of.
            if (stored && stored->is_object() && stored->value("stamp", Value()) == stamp) {
                if (auto entries = entries_from_json(stored->value("entries", Value())))
                    return *entries;
            }
        }
    }
    auto entries = scan(dirs);
    // Kept only by a scan made beside the interface thread: there the write
    // and its sync would hold up the window, so a scan made on it is used
    // and not kept (the cache only saves the next scan). The cache is this
    // program's own, derived from the application folders and stamped with
    // them: written whole, since a lost or raced copy only costs a scan.
    if (cache_file && !vesk::on_interface_thread()) {
        Value out = Value::object();
        out["stamp"] = stamp;
        out["entries"] = to_json(entries);
        std::error_code ec;
        fs::create_directories(cache_file->parent_path(), ec);
        // Another scan keeping it meanwhile keeps as good a list: none waits.
        if (auto held = settings_store::try_lock_document(*cache_file))
            (void)settings_store::StoreWrite::write(*held, *cache_file, out.dump());
    }
    return entries;
}

} // namespace cache

} // namespace desktop_entry
