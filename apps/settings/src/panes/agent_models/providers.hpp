#pragma once

// The model providers as the Agent Models pane edits them: the pane-side
// actions of the provider card (save details, save key, remove key), the
// registration of a running local model as this device's provider, and the
// buffers the card's fields edit. The actions and the registration write
// files, so they run on the pane's workers, each under the lock of the
// provider file. Provider changes that go through the action host are
// applied by the application object.

#include <filesystem>
#include <map>
#include <optional>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "agent/provider_config.hpp"
#include "base/result.hpp"
#include "base/secret_string.hpp"
#include "areas/agent_models/model_snapshot.hpp"
#include "vesk_ui/local_state.hpp"

namespace settings::panes::agent_models {

// "anthropic" or "openai-compatible", exactly; otherwise "unsupported
// provider protocol".
vesk::Result<agent_provider_config::ProviderProtocol> parse_provider_protocol(std::string_view text);

// "Hosted provider", "This device (local)", "Private network".
std::string_view locality_text(agent_provider_config::ProviderLocality locality);

// The texts a provider's fields edit, kept for the life of the pane so a
// rebuilt card shows what was typed. The key lives only in wiped memory.
struct ProviderBuffers {
    vesk_ui::LocalState<std::string> name{std::string()};
    vesk_ui::LocalState<std::string> endpoint{std::string()};
    vesk_ui::LocalState<std::string> model{std::string()};
    std::shared_ptr<vesk::SecretString> api_key = std::make_shared<vesk::SecretString>();
};

class ProviderBufferMap {
public:
    // The provider's buffers, created from the profile the first time.
    ProviderBuffers& for_profile(const agent_provider_config::ProviderProfile& profile);
    ProviderBuffers* find(std::string_view id);
    std::vector<std::string> ids() const;

private:
    std::map<std::string, ProviderBuffers, std::less<>> buffers_;
};

// The provider file, and which providers keep a key in the vault, as read
// beside the interface thread; the card shows the last reading.
struct ProviderReading {
    agent_provider_config::ProviderConfig config;
    std::set<std::string, std::less<>> keys_stored;
};
// On a worker: reads the provider file and the vault.
ProviderReading read_providers();
// The files a reading reads: it is read again when one of them changes.
std::vector<std::filesystem::path> provider_files();

// The fields of a provider's card as typed, taken on the interface thread
// for the worker that saves them.
struct ProviderDetails {
    std::string name;
    std::string endpoint;
    std::string model;
};
ProviderDetails details_of(const ProviderBuffers& buffers);

// The pane-side actions; each answers the one sentence the pane shows.
// Save details stores the fields as typed, except that a hosted provider
// keeps only an https endpoint (its key is sent there).
inline constexpr std::string_view provider_details_saved = "Provider details saved.";
inline constexpr std::string_view api_key_saved = "API key saved in the Vesk vault.";
inline constexpr std::string_view api_key_removed = "API key removed from the Vesk vault.";

std::string save_provider_details(std::string_view id, const ProviderDetails& details);
std::string save_api_key(std::string_view id, vesk::SecretString key);
std::string remove_api_key(std::string_view id);

// Keeps this device's provider profile in step with the running local
// model: its model list is the ready models, and it is enabled exactly when
// a running model serves on a loopback address. Saves only on a change; a
// failed save is left for the next registration.
void register_local_provider(const std::vector<areas::agent_models::InstalledLocalModel>& models);
// The profile the registration wants, from the current one (none: the
// template); none when there is nothing to register.
std::optional<agent_provider_config::ProviderProfile> desired_local_profile(
    const std::optional<agent_provider_config::ProviderProfile>& candidate,
    const std::vector<areas::agent_models::InstalledLocalModel>& models);

} // namespace settings::panes::agent_models
