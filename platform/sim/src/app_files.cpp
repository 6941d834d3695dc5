#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "root_files.hpp"
#include "sim/state_json.hpp"

namespace sim {

namespace {

// A desktop entry id names a file in the applications folder: a plain
// name ending in ".desktop", nothing that could climb out of it.
bool plain_entry_id(std::string_view id)
{
    if (!id.ends_with(".desktop") || id.size() > 255 || id.starts_with('.'))
        return false;
    for (char c : id)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_'))
            return false;
    return true;
}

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

// A package folder is named by its id: letters, digits, '.', '_' and '-',
// not starting with a dot, so it cannot climb out of the registry.
bool plain_package_id(std::string_view id)
{
    if (id.empty() || id.size() > 160 || id.starts_with('.'))
        return false;
    for (char c : id)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_'))
            return false;
    return true;
}

// The registry's "manifest.json" of one package; only the members the
// registry reads, each of the type it reads.
std::string manifest_text(const Json& package)
{
    nlohmann::ordered_json manifest = nlohmann::ordered_json::object();
    manifest["id"] = text(package, "id");
    if (auto name = optional_text(package, "display_name"))
        manifest["display_name"] = *name;
    manifest["kind"] = "app";
    nlohmann::ordered_json entrypoint = nlohmann::ordered_json::object();
    if (auto gui = optional_text(package, "gui_bin"))
        entrypoint["gui_bin"] = *gui;
    if (auto service = optional_text(package, "service_bin"))
        entrypoint["service_bin"] = *service;
    manifest["entrypoint"] = entrypoint;
    for (std::string_view key : {"file_extensions", "mime_types", "url_schemes"}) {
        nlohmann::ordered_json values = nlohmann::ordered_json::array();
        for (const auto& value : list_at(package, key))
            if (value.is_string())
                values.push_back(value.get<std::string>());
        manifest[std::string(key)] = values;
    }
    return manifest.dump(2) + "\n";
}

} // namespace

vesk::Status write_app_files(const Json& state, RootWriter& out)
{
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
    // Packages installed for every user, in the application registry's
    // machine-wide folder.
    for (const auto& package : list_at(*apps, "packages")) {
        if (!package.is_object())
            continue;
        auto id = text(package, "id");
        if (!plain_package_id(id))
            continue;
        VESK_TRY_VOID(out.file("/usr/share/vesk/apps/" + id + "/manifest.json", manifest_text(package), 0644));
    }
    return {};
}

} // namespace sim
