#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "accounts/account_store.hpp"
#include "base/result.hpp"
#include "base/secret_string.hpp"

namespace accounts {

// One account's credential: the secret (a password or app password) and
// further named parts that the vault keeps as they are.
struct VaultEntry {
    vesk::SecretString secret;
    std::map<std::string, vesk::SecretString> parts;
    // Members another program keeps in the entry, as their JSON text.
    vesk::SecretString kept{};

    // An empty secret and no parts.
    bool is_empty() const { return secret.empty() && parts.empty(); }

    friend bool operator==(const VaultEntry&, const VaultEntry&) = default;
};

// The credential vault, kept enciphered at rest in "vault.enc" (AES-256-GCM,
// authenticated, a fresh nonce per save). The key is never built in: this
// library does not reach a desktop Secret Service, so it always keeps an
// owner-only local key, 32 random bytes in "vault.key" (mode 0600) beside the
// vault, created at the first save. Nothing here logs or prints a secret.
class SecretVault {
public:
    // The vault of the configuration root. Never fails: a vault that cannot
    // be read opens empty, remembers why, and refuses to save, so the
    // credentials in the file are never replaced by an empty vault.
    static SecretVault open();
    static SecretVault open_in(const std::filesystem::path& vault_dir);

    std::optional<VaultEntry> get(std::string_view account_id) const;
    void put(std::string_view account_id, VaultEntry entry);
    // Whether there was an entry.
    bool remove(std::string_view account_id);

    // Writes "vault.enc" atomically with mode 0600. The caller holds the
    // vault's lock (`change_in`, or the account files' lock).
    vesk::Status try_save();

    // What a change made of the vault: whether it is to be saved.
    using Change = std::function<vesk::Result<bool>(SecretVault&)>;
    // The one way a writer outside the account library changes a vault:
    // under its lock ("vault.enc.lock" beside it, which the account library
    // takes too), waited for at most `wait` and then refused in words; on
    // the vault as stored at that moment, never on a copy read earlier; and
    // keeping what other programs stored in it. `change` refuses, or
    // answers whether it changed anything; only a change is saved. A vault
    // that does not read is refused and left as it is. Answers whether it
    // was saved; errors are sentences naming the vault as `name` ("the
    // credential vault"). Never on the interface thread.
    static vesk::Result<bool> change_in(const std::filesystem::path& vault_dir, std::string_view name,
                                        const Change& change, std::chrono::milliseconds wait = std::chrono::seconds(2));

    // True when the vault relies on its owner-only local key file rather than
    // a desktop Secret Service (on this system: always).
    bool uses_local_key() const { return true; }

    const std::optional<std::string>& open_error() const { return open_error_; }

    static constexpr std::string_view file_name = "vault.enc";
    static constexpr std::string_view key_file_name = "vault.key";

private:
    SecretVault() = default;

    std::optional<std::filesystem::path> dir_;
    std::map<std::string, VaultEntry, std::less<>> entries_;
    // The plaintext's members of other programs, written back as they were.
    vesk::SecretString others_;
    std::optional<std::string> open_error_;
};

} // namespace accounts
