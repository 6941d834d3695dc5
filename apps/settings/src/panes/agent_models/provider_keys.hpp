#pragma once

// Form keys and control ids of the provider card's pane-side buttons.

#include <string>
#include <string_view>

#include "panes/agent_models/model_labels.hpp"

namespace settings::panes::agent_models {

enum class ProviderButton : std::uint8_t { SaveDetails, SaveKey, RemoveKey };

// "agent_models.provider." + sanitised provider id + ".save" / ".set_key" /
// ".remove_key".
inline std::string provider_key(std::string_view provider_id, ProviderButton button)
{
    std::string_view suffix = button == ProviderButton::SaveDetails ? "save"
                              : button == ProviderButton::SaveKey   ? "set_key"
                                                                    : "remove_key";
    return "agent_models.provider." + sanitize_model_id(provider_id) + "." + std::string(suffix);
}

} // namespace settings::panes::agent_models
