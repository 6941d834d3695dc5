#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "base/secret_string.hpp"

// API keys of model providers. They are kept in the Vesk vault (the account
// library's enciphered "vault.enc", mode 0600, replaced atomically) under the
// entry "agent-provider:" + provider id; never in the provider configuration,
// and never written to the log: error texts name the provider, not the key.
namespace vesk_model_gateway {

struct ClientError {
    std::string text;
    const std::string& display() const { return text; }
    friend bool operator==(const ClientError&, const ClientError&) = default;
};

template <typename T>
using ClientResult = std::expected<T, ClientError>;

// The vault folder of the account library's configuration root; none when
// no home is known.
std::optional<std::filesystem::path> default_vault_dir();

// The keys in the vault of one folder; the free functions below use the
// default folder.
class KeyStore {
public:
    explicit KeyStore(std::filesystem::path vault_dir) : vault_dir_(std::move(vault_dir)) {}

    ClientResult<bool> secret_configured(std::string_view provider_id) const;
    // Stores the key (replacing an earlier one); an empty key is refused.
    ClientResult<void> set_api_key(std::string_view provider_id, vesk::SecretString&& key) const;
    // Removing a key that is not there succeeds at once.
    ClientResult<void> remove_api_key(std::string_view provider_id) const;
    // The key itself, for the request that needs it.
    ClientResult<std::optional<vesk::SecretString>> api_key(std::string_view provider_id) const;

    const std::filesystem::path& vault_dir() const { return vault_dir_; }

private:
    std::filesystem::path vault_dir_;
};

ClientResult<bool> secret_configured(std::string_view provider_id);
ClientResult<void> set_api_key(std::string_view provider_id, vesk::SecretString&& key);
ClientResult<void> remove_api_key(std::string_view provider_id);

} // namespace vesk_model_gateway
