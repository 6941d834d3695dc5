/*
 * Locates the configuration directory and reads and changes named sections of the shared
 * settings.json. Reading goes from load_section() through load_at(), which limits the document's
 * size. Writing goes through modify_section_at(), which holds the document lock while it reads the
 * document, asks the callback for a new section and writes the result. Other sections are carried
 * over, and a document that cannot be read back is refused instead of replaced.
 */
#include "settings_store/settings_store.hpp"

#include <cerrno>
#include <cstdlib>
#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <system_error>

#include "base/interface_thread.hpp"
#include "base/read_file.hpp"
#include "base/stored_json.hpp"
#include "settings_store/document_lock.hpp"
#include "settings_store/store_write.hpp"
#include "settings_store/strict_json.hpp"

namespace settings_store {

namespace fs = std::filesystem;

std::optional<fs::path> config_root()
{
    // A relative XDG_CONFIG_HOME is invalid by the base-directory rules and
    // is ignored like an unset one.
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg == '/')
        return fs::path(xdg) / "vesk";
    // With HOME as `/home/u` the root is `/home/u/.config/vesk`. An empty HOME counts as unset.
    if (const char* home = std::getenv("HOME"); home && *home)
        return fs::path(home) / ".config" / "vesk";
    return std::nullopt;
}

std::optional<fs::path> settings_path()
{
    auto root = config_root();
    if (!root)
        return std::nullopt;
    return *root / "settings.json";
}

vesk::Result<nlohmann::ordered_json> load_at(const fs::path& path)
{
    // Every section reader comes here on every request: a document past the
    // size the application itself keeps is refused at once, not parsed.
    vesk::refuse_file_access_on_interface_thread("settings_store::load_at", path.string());
    auto text = VESK_TRY(vesk::read_stored_json(path, settings_document_limit));
    auto value = json::parse(text);
    if (!value)
        return vesk::fail(fmt::format("{} does not read as JSON ({})", path.filename().string(), value.error().text));
    return value;
}

// A missing file and a missing section both give a null value, not an error. Errors are kept for
// having no config directory, an unreadable document or one that is not an object.
vesk::Result<nlohmann::ordered_json> load_section(std::string_view name)
{
    auto path = settings_path();
    if (!path)
        return vesk::fail("no config dir");
    std::error_code ec;
    if (!fs::exists(*path, ec))
        return nlohmann::ordered_json();
    auto document = VESK_TRY(load_at(*path));
    if (!document.is_object())
        return vesk::fail(fmt::format("{} does not hold an object", path->string()));
    auto it = document.find(name);
    if (it == document.end())
        return nlohmann::ordered_json();
    return *it;
}

vesk::Status update_section(std::string_view name, const nlohmann::ordered_json& value)
{
    auto path = settings_path();
    if (!path)
        return vesk::fail("no config dir");
    return update_section_at(*path, name, value);
}

vesk::Status modify_section_at(const fs::path& path, std::string_view name, const SectionChange& change)
{
    // Taken before the read and held until the write is done, so another writer using the same
    // lock cannot slip in a change that this write would lose.
    auto lock = VESK_TRY(lock_document(path));
    nlohmann::ordered_json document = nlohmann::ordered_json::object();
    std::error_code ec;
    // Does not follow links: a dangling link counts as existing and goes to load_at instead of
    // being taken for an absent file.
    auto status = fs::symlink_status(path, ec);
    if (ec && ec != std::errc::no_such_file_or_directory)
        return vesk::fail(fmt::format("could not inspect {}: {}", path.string(), ec.message()));
    if (fs::exists(status)) {
        // Whatever is there may hold other components' sections: refuse to
        // write over a document that could not be read back.
        auto loaded = load_at(path);
        if (!loaded)
            return vesk::fail(loaded.error().text + "; it was left as it is");
        document = std::move(*loaded);
        if (!document.is_object())
            return vesk::fail(
                fmt::format("{} does not hold a JSON object; it was left as it is", path.filename().string()));
    }
    const std::string key(name);
    const auto stored = document.find(key);
    // The callback sees null when the section is absent. Returning nullopt leaves the file alone,
    // while returning a JSON null stores null as the section.
    auto changed = VESK_TRY(change(stored == document.end() ? nlohmann::ordered_json() : *stored));
    if (!changed)
        return {};
    document[key] = std::move(*changed);
    return StoreWrite::write(lock, path, json::pretty(document));
}

// Ignores the stored section and always supplies a value, so the file is written even when nothing
// differs.
vesk::Status update_section_at(const fs::path& path, std::string_view name, const nlohmann::ordered_json& value)
{
    return modify_section_at(path, name, [&](const nlohmann::ordered_json&) {
        return vesk::Result<std::optional<nlohmann::ordered_json>>(value);
    });
}

} // namespace settings_store
