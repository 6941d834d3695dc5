/*
 * Keeps the API keys of model providers in the vault that account credentials also use. Each
 * KeyStore operation refuses an empty provider id first, then opens the vault anew to read or goes
 * through its locked change to write, so no key is cached here between calls. The free functions
 * at the end find the default vault directory on each call and pass the work to a KeyStore for it.
 * Failures come back as ClientError values.
 */
#include "agent/model_gateway.hpp"

#include "accounts/paths.hpp"
#include "accounts/secret_vault.hpp"

#include <fmt/format.h>

namespace vesk_model_gateway {

namespace {

std::unexpected<ClientError> client_fail(std::string text)
{
    return std::unexpected(ClientError{std::move(text)});
}

// Provider keys share the vault with account credentials; the prefix keeps
// a provider id from ever naming an account's entry.
std::string entry_id(std::string_view provider_id)
{
    return "agent-provider:" + std::string(provider_id);
}

// An empty id would leave only the prefix as the entry name, so all calls without an id would
// share one entry.
ClientResult<void> check_id(std::string_view provider_id)
{
    if (provider_id.empty())
        return client_fail("a provider id is required");
    return {};
}

ClientResult<accounts::SecretVault> open_vault(const std::filesystem::path& dir)
{
    // A failure to open is held inside the vault object, so it has to be asked for before any
    // entry is looked up.
    auto vault = accounts::SecretVault::open_in(dir);
    if (vault.open_error())
        return client_fail(fmt::format("the Vesk vault cannot be read, so it was left unchanged: {}", *vault.open_error()));
    return vault;
}

// Under the vault's lock, on the vault as stored then: the account
// library and the other writers of the vault change it beside this one.
ClientResult<void> change(const std::filesystem::path& dir, const accounts::SecretVault::Change& change)
{
    auto changed = accounts::SecretVault::change_in(dir, "the Vesk vault", change);
    if (!changed)
        return client_fail(changed.error().text);
    return {};
}

ClientResult<KeyStore> default_store()
{
    auto dir = default_vault_dir();
    if (!dir)
        return client_fail("the Vesk vault is unavailable: neither XDG_CONFIG_HOME nor HOME is set");
    return KeyStore(*dir);
}

} // namespace

std::optional<std::filesystem::path> default_vault_dir()
{
    auto root = accounts::config_root();
    if (!root)
        return std::nullopt;
    return accounts::vault_dir_in(*root);
}

ClientResult<bool> KeyStore::secret_configured(std::string_view provider_id) const
{
    // Built on api_key, so an entry with an empty secret counts as not configured, and an
    // unreadable vault is an error, not false.
    auto key = api_key(provider_id);
    if (!key)
        return std::unexpected(key.error());
    return key->has_value();
}

ClientResult<std::optional<vesk::SecretString>> KeyStore::api_key(std::string_view provider_id) const
{
    if (auto ok = check_id(provider_id); !ok)
        return std::unexpected(ok.error());
    auto vault = open_vault(vault_dir_);
    if (!vault)
        return std::unexpected(vault.error());
    auto entry = vault->get(entry_id(provider_id));
    if (!entry || entry->secret.empty())
        return std::optional<vesk::SecretString>();
    return std::optional<vesk::SecretString>(std::move(entry->secret));
}

ClientResult<void> KeyStore::set_api_key(std::string_view provider_id, vesk::SecretString&& key) const
{
    // The key is taken before the checks, so the caller's copy is empty on every return, refusals
    // included.
    vesk::SecretString taken = std::move(key);
    key.clear();
    if (auto ok = check_id(provider_id); !ok)
        return ok;
    if (taken.empty())
        return client_fail("an empty API key cannot be stored");
    return change(vault_dir_, [&](accounts::SecretVault& vault) -> vesk::Result<bool> {
        // What else the entry holds stays with it.
        auto entry = vault.get(entry_id(provider_id)).value_or(accounts::VaultEntry{});
        // Storing the same key again reports no change and skips the put.
        if (entry.secret == taken)
            return false;
        entry.secret = taken;
        vault.put(entry_id(provider_id), std::move(entry));
        return true;
    });
}

ClientResult<void> KeyStore::remove_api_key(std::string_view provider_id) const
{
    if (auto ok = check_id(provider_id); !ok)
        return ok;
    // The whole entry goes, along with what set_api_key would have kept beside the secret.
    return change(vault_dir_,
                  [&](accounts::SecretVault& vault) -> vesk::Result<bool> { return vault.remove(entry_id(provider_id)); });
}

ClientResult<bool> secret_configured(std::string_view provider_id)
{
    auto store = default_store();
    if (!store)
        return std::unexpected(store.error());
    return store->secret_configured(provider_id);
}

ClientResult<void> set_api_key(std::string_view provider_id, vesk::SecretString&& key)
{
    // Taken here too, since default_store can fail before the member function gets to empty the
    // caller's key.
    vesk::SecretString taken = std::move(key);
    key.clear();
    auto store = default_store();
    if (!store)
        return std::unexpected(store.error());
    return store->set_api_key(provider_id, std::move(taken));
}

ClientResult<void> remove_api_key(std::string_view provider_id)
{
    auto store = default_store();
    if (!store)
        return std::unexpected(store.error());
    return store->remove_api_key(provider_id);
}

} // namespace vesk_model_gateway
