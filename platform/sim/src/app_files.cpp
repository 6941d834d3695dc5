/*
 * Turns the state's "apps" section into files through a RootWriter: desktop entries in the
 * applications folder, and one folder with a manifest for each package. An id is checked before it
 * becomes part of a path, and an entry that fails its check is skipped without an error. A failed
 * write ends the call, so entries after it are not written.
 */
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "app_registry/launcher.hpp"
#include "root_files.hpp"
#include "sim/state_json.hpp"

namespace sim {

namespace {

// A desktop entry id names a file in the applications folder: a plain
// name ending in ".desktop", nothing that could climb out of it.
bool plain_entry_id(std::string_view id)
{
    // The suffix test alone would accept a bare ".desktop"; the leading dot test refuses it.
    if (!id.ends_with(".desktop") || id.size() > 255 || id.starts_with('.'))
        return false;
    // A slash is not in the accepted set, so the id stays one path component. The cast is needed
    // because isalnum is undefined for negative char values.
    for (char c : id)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_'))
            return false;
    return true;
}

// Drops line breaks so a value cannot start a line of its own: "a\nExec=b" becomes "aExec=b"
// within the same key.
std::string line_value(std::string_view value)
{
    std::string out;
    for (char c : value)
        if (c != '\n' && c != '\r')
            out.push_back(c);
    return out;
}

std::string desktop_entry_text(const Json& entry)
{
    std::string out = "[Desktop Entry]\nType=Application\n";
    out += "Name=" + line_value(text(entry, "name")) + "\n";
    if (auto comment = optional_text(entry, "comment"))
        out += "Comment=" + line_value(*comment) + "\n";
    out += "Exec=" + line_value(text(entry, "exec")) + "\n";
    if (auto icon = optional_text(entry, "icon"))
        out += "Icon=" + line_value(*icon) + "\n";
    // Each type brings its own semicolon, so two types give "text/plain;image/png;". With no
    // strings in the list the key is left out.
    std::string mime;
    for (const auto& type : list_at(entry, "mime_types"))
        if (type.is_string())
            mime += line_value(type.get<std::string>()) + ";";
    if (!mime.empty())
        out += "MimeType=" + mime + "\n";
    if (auto categories = optional_text(entry, "categories"))
        out += "Categories=" + line_value(*categories) + "\n";
    if (flag(entry, "notifications"))
        out += "X-Vesk-Notifications=true\n";
    if (flag(entry, "no_display"))
        out += "NoDisplay=true\n";
    return out;
}

} // namespace

vesk::Status write_app_files(const Json& state, RootWriter& out)
{
    // A state with no "apps" object is a success that writes nothing.
    auto apps = state.find("apps");
    if (apps == state.end() || !apps->is_object())
        return {};
    for (const auto& entry : list_at(*apps, "desktop_entries")) {
        if (!entry.is_object())
            continue;
        auto id = text(entry, "id");
        if (!plain_entry_id(id))
            continue;
        VESK_TRY_VOID(out.file("/usr/share/applications/" + id, desktop_entry_text(entry), 0644));
    }
    // System packages of the application registry, one folder each named by
    // the package id; the manifest is the seed's record as it stands.
    for (const auto& package : list_at(*apps, "packages")) {
        if (!package.is_object())
            continue;
        auto id = text(package, "id");
        if (!launcher::registry::is_package_id(id))
            continue;
        VESK_TRY_VOID(out.directory("/usr/share/vesk/apps/" + id, 0755));
        VESK_TRY_VOID(out.file("/usr/share/vesk/apps/" + id + "/manifest.json", package.dump(2) + "\n", 0644));
    }
    return {};
}

} // namespace sim
