#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

// The desktop's application registry: packages installed for the user, one
// folder each under $XDG_DATA_HOME/vesk/apps (else ~/.local/share/vesk/apps),
// named by the package id and holding its "manifest.json"; and the system's
// packages, laid out the same way under /usr/share/vesk/apps of the system
// root.
namespace launcher {

namespace registry {

struct Package {
    std::string id;
    std::filesystem::path manifest_location;

    friend bool operator==(const Package&, const Package&) = default;
};

std::optional<std::filesystem::path> registry_root();
std::filesystem::path system_registry_root();

// The installed packages, the system's and the user's (whose copy of a
// package wins), in id order. A registry folder that does not exist
// holds no packages; one that cannot be read is an error. Folders whose name
// is not a package id are not packages.
vesk::Result<std::vector<Package>> list_installed();
vesk::Result<std::vector<Package>> list_installed_in(const std::filesystem::path& root);

// A package id is 1 to 160 ASCII letters, digits, '.', '_' and '-', not
// starting with a dot.
bool is_package_id(std::string_view id);

// A readable name made from the id's last part: "org.example.TextEditor" ->
// "Text Editor", "net.x.pdf-viewer" -> "Pdf Viewer"; the id itself when
// nothing readable remains.
std::string display_name_for_package_id(std::string_view id);

} // namespace registry

namespace manifest {

struct Entrypoint {
    std::optional<std::filesystem::path> gui;     // graphical executable, relative to the package
    std::optional<std::filesystem::path> service; // background executable

    std::optional<std::filesystem::path> gui_bin() const { return gui; }

    friend bool operator==(const Entrypoint&, const Entrypoint&) = default;
};

// "manifest.json":
//   {"id", "display_name", "kind" ("app" | "service" | ...),
//    "entrypoint": {"gui_bin", "service_bin"},
//    "file_extensions": [...], "mime_types": [...], "url_schemes": [...]}
// Every member is optional; unknown members are skipped; a repeated member,
// a wrong type, or an executable path that is absolute or climbs out of the
// package with ".." makes the manifest unreadable.
struct Manifest {
    std::string id; // may be empty: the registry's id applies
    std::optional<std::string> display_name;
    std::string kind = "app";
    Entrypoint entrypoint;
    std::vector<std::string> file_extensions;
    std::vector<std::string> mime_types;
    std::vector<std::string> url_schemes;

    friend bool operator==(const Manifest&, const Manifest&) = default;
};

vesk::Result<Manifest> read_manifest(const std::filesystem::path& location);
vesk::Result<Manifest> parse_manifest(std::string_view text);

} // namespace manifest

} // namespace launcher
