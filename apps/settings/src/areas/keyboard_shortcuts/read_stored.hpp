#pragma once

// One reading of a stored shortcut or desktop-controls configuration, for
// the page's worker and the catalogue's reading: never on the interface
// thread, where the configurations' readers refuse to run.

#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

namespace settings::areas::keyboard_shortcuts {

// The configuration stored at `path` into `config`, which stays as it is
// (its defaults) when the file is not there; why it does not read otherwise.
template <typename Config>
std::optional<std::string> read_stored(const std::optional<std::filesystem::path>& path, Config& config)
{
    std::error_code ec;
    if (!path || (!std::filesystem::exists(*path, ec) && !ec))
        return std::nullopt;
    auto loaded = Config::load_at(*path);
    if (!loaded)
        return loaded.error().text;
    config = std::move(*loaded);
    return std::nullopt;
}

} // namespace settings::areas::keyboard_shortcuts
