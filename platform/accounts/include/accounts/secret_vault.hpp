#pragma once

#include <filesystem>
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

    // Writes "vault.enc" atomically with mode 0600.
    vesk::Status try_save();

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
    std::optional<std::string> open_error_;
};

} // namespace accounts
