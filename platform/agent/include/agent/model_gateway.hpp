#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "base/secret_string.hpp"

// API keys of model providers. They are kept in a key store file of their own
// (mode 0600, replaced atomically), never in the provider configuration, and
// never written to the log: error texts name the provider, not the key.
namespace vesk_model_gateway {

struct ClientError {
    std::string text;
    const std::string& display() const { return text; }
    friend bool operator==(const ClientError&, const ClientError&) = default;
};

template <typename T>
using ClientResult = std::expected<T, ClientError>;

// "$XDG_CONFIG_HOME/vesk/agent-api-keys.json" (or "$HOME/.config/…");
// none when neither variable is set.
std::optional<std::filesystem::path> default_key_store_path();

// The key store at one path; the free functions below use the default path.
class KeyStore {
public:
    explicit KeyStore(std::filesystem::path path) : path_(std::move(path)) {}

    ClientResult<bool> secret_configured(std::string_view provider_id) const;
    // Stores the key (replacing an earlier one); an empty key is refused.
    ClientResult<void> set_api_key(std::string_view provider_id, vesk::SecretString&& key) const;
    // Removing a key that is not there succeeds at once.
    ClientResult<void> remove_api_key(std::string_view provider_id) const;
    // The key itself, for the request that needs it.
    ClientResult<std::optional<vesk::SecretString>> api_key(std::string_view provider_id) const;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

ClientResult<bool> secret_configured(std::string_view provider_id);
ClientResult<void> set_api_key(std::string_view provider_id, vesk::SecretString&& key);
ClientResult<void> remove_api_key(std::string_view provider_id);

} // namespace vesk_model_gateway
