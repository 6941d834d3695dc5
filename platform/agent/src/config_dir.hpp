#pragma once

#include <filesystem>
#include <optional>

namespace agent_provider_config::detail {

// "$XDG_CONFIG_HOME/vesk", or "$HOME/.config/vesk" when XDG_CONFIG_HOME is
// unset or not absolute (as the XDG rules say); none without either.
std::optional<std::filesystem::path> vesk_config_dir();

} // namespace agent_provider_config::detail
