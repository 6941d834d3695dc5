#pragma once

// Changes of the agent provider list made from Settings: each edits the
// loaded configuration in place, or refuses with the sentence to show and
// leaves it as it was.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "actions/agent_operations.hpp"
#include "agent/provider_config.hpp"
#include "base/result.hpp"

namespace settings::executor {

// Removes a provider's API key from the vault.
using RemoveProviderKey = std::function<vesk::Status(std::string_view provider_id)>;
// Writes the provider list where it was loaded from.
using SaveProviderConfig = std::function<vesk::Status(const agent_provider_config::ProviderConfig& config)>;

// An endpoint a hosted provider's key may be sent to: an absolute "https"
// URL with a host.
bool is_https_endpoint(std::string_view endpoint);

// The change made to the loaded list alone; nothing is written.
vesk::Status apply_provider_operation(agent_provider_config::ProviderConfig& config,
                                      const actions::AgentProviderOperation& operation);

// The change carried out: the changed list is saved, and only then is a
// removed provider's key deleted. Should the key stay, the list as it was is
// written back, so a profile and its key go together or not at all.
vesk::Status carry_out_provider_operation(const agent_provider_config::ProviderConfig& config,
                                          const actions::AgentProviderOperation& operation,
                                          const SaveProviderConfig& save, const RemoveProviderKey& remove_key);

// The change an operation asks for, made on the provider list's one write
// path: under the file's lock, as the file and the vault stand then. Answers
// the sentence of what was done. No file or vault: the default ones.
vesk::Result<std::string> change_providers(const actions::AgentProviderOperation& operation,
                                           const std::optional<std::filesystem::path>& config_file,
                                           const std::optional<std::filesystem::path>& vault_dir);

} // namespace settings::executor
