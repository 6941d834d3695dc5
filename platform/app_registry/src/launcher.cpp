/*
 * Finds installed application packages and reads their manifests. Listing walks the system's
 * registry folder and then the user's, merges them by package id and yields the place where each
 * manifest should be; a caller passes that place to the manifest reader, which loads the text,
 * parses it strictly and checks the types and executable paths. Listing does not open manifests,
 * so a broken one shows up only when it is read. Failures travel back as error results.
 */
#include "app_registry/launcher.hpp"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "base/read_file.hpp"
#include "base/system_paths.hpp"
#include "settings_store/strict_json.hpp"

namespace launcher {

namespace fs = std::filesystem;
using Value = nlohmann::ordered_json;
namespace json = settings_store::json;

namespace registry {

std::optional<fs::path> registry_root()
{
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data == '/')
        return fs::path(data) / "vesk" / "apps";
    if (const char* home = std::getenv("HOME"); home && *home)
        return fs::path(home) / ".local" / "share" / "vesk" / "apps";
    return std::nullopt;
}

bool is_package_id(std::string_view id)
{
    // Refusing a leading dot rules out "." and ".." as well as hidden folders. As "/" is not
    // accepted below either, an id is always a single folder name.
    if (id.empty() || id.size() > 160 || id.front() == '.')
        return false;
    return std::all_of(id.begin(), id.end(), [](char c) {
        // The cast matters: isalnum is undefined for negative values, which bytes above 127 have
        // where char is signed.
        return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_' || c == '-';
    });
}

fs::path system_registry_root() { return vesk::SystemPaths::from_environment().resolve("/usr/share/vesk/apps"); }

vesk::Result<std::vector<Package>> list_installed()
{
    // An error in either registry fails the whole call, while a missing folder only adds nothing.
    auto packages = VESK_TRY(list_installed_in(system_registry_root()));
    auto root = registry_root();
    // Without a usable XDG_DATA_HOME or HOME there is no user registry, and the system's packages
    // are the full answer.
    if (!root)
        return packages;
    auto own = VESK_TRY(list_installed_in(*root));
    // As with every XDG data folder, the user's copy of a package shadows
    // the system's.
    for (auto& package : own) {
        auto same = std::find_if(packages.begin(), packages.end(), [&](const Package& p) { return p.id == package.id; });
        if (same != packages.end())
            *same = std::move(package);
        else
            packages.push_back(std::move(package));
    }
    // Needed again although both lists arrive sorted, because packages only the user has were
    // appended at the end.
    std::sort(packages.begin(), packages.end(), [](const Package& a, const Package& b) { return a.id < b.id; });
    return packages;
}

vesk::Result<std::vector<Package>> list_installed_in(const fs::path& root)
{
    std::error_code ec;
    auto status = fs::status(root, ec);
    if (status.type() == fs::file_type::not_found)
        return std::vector<Package>();
    // Also reached when the status could not be determined, so only a folder known to be missing
    // counts as empty.
    if (!fs::is_directory(status))
        return vesk::fail(fmt::format("application registry {} is not a folder", root.string()));
    std::vector<Package> packages;
    for (auto it = fs::directory_iterator(root, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
        auto name = it->path().filename().string();
        std::error_code entry_ec;
        // is_directory follows symbolic links, so a link to a folder is listed under the link's
        // name.
        if (!is_package_id(name) || !it->is_directory(entry_ec))
            continue;
        // The manifest is not checked for here; a package without one is still listed, and reading
        // its manifest then fails.
        packages.push_back({name, it->path() / "manifest.json"});
    }
    // A failed increment also ends the loop, so the error must be checked here or a partial list
    // would pass as complete.
    if (ec)
        return vesk::fail(fmt::format("could not read the application registry {}: {}", root.string(), ec.message()));
    std::sort(packages.begin(), packages.end(), [](const Package& a, const Package& b) { return a.id < b.id; });
    return packages;
}

// Words start after "-" or "_" and where a capital follows a small letter. "TextEditor" splits
// between "t" and "E"; "PDFViewer" stays whole, as its "V" follows a capital.
std::string display_name_for_package_id(std::string_view id)
{
    auto dot = id.rfind('.');
    auto last = dot == std::string_view::npos ? id : id.substr(dot + 1);
    std::string out;
    bool word_start = true;
    char previous = 0;
    for (char c : last) {
        if (c == '-' || c == '_') {
            word_start = true;
            previous = c;
            continue;
        }
        bool upper = std::isupper(static_cast<unsigned char>(c));
        // The check for empty output keeps a leading separator, as in "-viewer", from producing a
        // leading space.
        if (!out.empty() && (word_start || (upper && std::islower(static_cast<unsigned char>(previous)))))
            out += ' ';
        out += word_start ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
        word_start = false;
        previous = c;
    }
    // An id ending in a dot, or a last part made only of separators, leaves nothing, so the id is
    // returned.
    return out.empty() ? std::string(id) : out;
}

} // namespace registry

namespace manifest {

namespace {

constexpr std::string_view manifest_keys[] = {"id", "display_name", "kind", "entrypoint", "file_extensions", "mime_types",
                                              "url_schemes"};
constexpr std::string_view entrypoint_keys[] = {"gui_bin", "service_bin"};

// An absent or null member gives an empty list; a single element that is not a string fails the
// whole read.
vesk::Result<std::vector<std::string>> read_texts(const json::Fields& f, std::string_view key)
{
    std::vector<std::string> out;
    const Value* list = f.get(key);
    if (!list || list->is_null())
        return out;
    if (!list->is_array())
        return std::unexpected(json::expect_type_error(f.record(), key, *list, "a sequence").error());
    for (const auto& item : *list) {
        if (!item.is_string())
            return std::unexpected(json::expect_type_error(f.record(), key, item, "a string").error());
        out.push_back(item.get<std::string>());
    }
    return out;
}

vesk::Result<std::optional<fs::path>> read_bin(const json::Fields& f, std::string_view key)
{
    std::optional<std::string> text;
    VESK_TRY_VOID(f.read(key, text));
    if (!text)
        return std::optional<fs::path>();
    fs::path bin(*text);
    // Compares whole path parts, so "bin/../tool" is refused though it stays inside, while
    // "bin/a..b" is accepted.
    bool climbs = std::any_of(bin.begin(), bin.end(), [](const fs::path& part) { return part == ".."; });
    if (text->empty() || bin.is_absolute() || climbs)
        return vesk::fail(fmt::format("Entrypoint: `{}` must be a path inside the package", key));
    return std::optional<fs::path>(bin);
}

} // namespace

vesk::Result<Manifest> parse_manifest(std::string_view text)
{
    auto value = VESK_TRY(json::parse_strict(text));
    if (!value.is_object())
        return vesk::fail(fmt::format("invalid type: {}, expected struct Manifest", json::describe(value)));
    auto f = VESK_TRY(json::Fields::of(value, "Manifest", manifest_keys));
    Manifest m;
    VESK_TRY_VOID(f.read("id", m.id));
    VESK_TRY_VOID(f.read("display_name", m.display_name));
    VESK_TRY_VOID(f.read("kind", m.kind));
    // With the member absent or null, both executables stay unset.
    if (const Value* entry = f.get("entrypoint"); entry && !entry->is_null()) {
        if (!entry->is_object())
            return std::unexpected(json::expect_type_error("Manifest", "entrypoint", *entry, "struct Entrypoint").error());
        auto ef = VESK_TRY(json::Fields::of(*entry, "Entrypoint", entrypoint_keys));
        m.entrypoint.gui = VESK_TRY(read_bin(ef, "gui_bin"));
        m.entrypoint.service = VESK_TRY(read_bin(ef, "service_bin"));
    }
    m.file_extensions = VESK_TRY(read_texts(f, "file_extensions"));
    m.mime_types = VESK_TRY(read_texts(f, "mime_types"));
    m.url_schemes = VESK_TRY(read_texts(f, "url_schemes"));
    return m;
}

vesk::Result<Manifest> read_manifest(const fs::path& location)
{
    auto text = VESK_TRY(vesk::read_file(location, 1u << 20));
    auto m = parse_manifest(text);
    // parse_manifest sees only text, so the file's location is put in front of its message here.
    if (!m)
        return vesk::fail(fmt::format("{}: {}", location.string(), m.error().text));
    return m;
}

} // namespace manifest

} // namespace launcher
