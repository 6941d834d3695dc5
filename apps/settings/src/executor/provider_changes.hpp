#pragma once

// Changes of the agent provider list made from Settings: each edits the
// loaded configuration in place, or refuses with the sentence to show and
// leaves it as it was.

#include <functional>
#include <string>
#include <string_view>

#include "actions/agent_operations.hpp"
#include "agent/provider_config.hpp"
#include "base/result.hpp"

namespace settings::executor {

// Removes a provider's API key from the vault; "Remove" calls it before the
// profile goes, so a key is never left without its profile.
using RemoveProviderKey = std::function<vesk::Status(std::string_view provider_id)>;

// An endpoint a hosted provider's key may be sent to: an absolute "https"
// URL with a host.
bool is_https_endpoint(std::string_view endpoint);

vesk::Status apply_provider_operation(agent_provider_config::ProviderConfig& config,
                                      const actions::AgentProviderOperation& operation,
                                      const RemoveProviderKey& remove_key);

} // namespace settings::executor
