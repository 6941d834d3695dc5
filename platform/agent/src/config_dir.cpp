/*
 * Picks the per-user Vesk configuration directory from the environment on each call, without
 * creating it or checking that it exists.
 */
#include "config_dir.hpp"

#include <cstdlib>
#include <string_view>

namespace agent_provider_config::detail {

std::optional<std::filesystem::path> vesk_config_dir()
{
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && std::string_view(xdg).starts_with('/'))
        return std::filesystem::path(xdg) / "vesk";
    // An empty HOME counts as unset.
    if (const char* home = std::getenv("HOME"); home && *home)
        return std::filesystem::path(home) / ".config" / "vesk";
    return std::nullopt;
}

} // namespace agent_provider_config::detail
