/*
 * Keeps credentials by account id in one encrypted file, with its key in a second file beside it.
 * Opening decrypts the whole vault into memory, lookups and edits act on that copy, and try_save
 * seals it and rewrites the file. A vault that failed to open carries its error and refuses to
 * save. change_in runs open, change and save under one document lock.
 */
#include "accounts/secret_vault.hpp"

#include <openssl/crypto.h>

#include "accounts/paths.hpp"
#include "atomic_file/atomic_file.hpp"
#include "base/interface_thread.hpp"
#include "base/read_file.hpp"
#include "settings_store/document_lock.hpp"
#include "store_file.hpp"
#include "vault_cipher.hpp"
#include "vault_text.hpp"

namespace accounts {

namespace fs = std::filesystem;

namespace {

// The destructor wipes the text on every way out of the scope that holds it; OPENSSL_cleanse is
// used because a plain memset just before release may be optimised away.
struct WipedText {
    std::string text;
    ~WipedText() { OPENSSL_cleanse(text.data(), text.size()); }
};

vesk::Result<vesk::SecretString> read_key(const fs::path& dir)
{
    auto key_text = VESK_TRY(vesk::read_file(dir / SecretVault::key_file_name, 4096));
    WipedText guard{std::move(key_text)};
    if (guard.text.size() != detail::vault_key_size)
        return vesk::fail("vault key file has the wrong length");
    return vesk::SecretString(guard.text);
}

} // namespace

SecretVault SecretVault::open()
{
    auto root = config_root();
    if (!root)
        return SecretVault{};
    return open_in(vault_dir_in(*root));
}

SecretVault SecretVault::open_in(const fs::path& vault_dir)
{
    SecretVault vault;
    vault.dir_ = vault_dir;
    // Entries are filled in only after decoding succeeds, so a refused vault has none, and
    // open_error_ is what tells it from a new one.
    auto refuse = [&](std::string error) {
        detail::warn("credential vault is unreadable", error, "vault_open");
        vault.open_error_ = std::move(error);
        return std::move(vault);
    };
    auto sealed = detail::read_if_present(vault_dir / file_name);
    if (!sealed)
        return refuse(sealed.error().text);
    // No vault file means a new, empty vault; the key is not read then.
    if (!*sealed)
        return vault;
    auto key = read_key(vault_dir);
    if (!key)
        return refuse(key.error().text);
    auto plain = detail::unseal(*key, **sealed);
    if (!plain)
        return refuse(plain.error().text);
    auto document = detail::decode_vault(plain->expose());
    if (!document)
        return refuse(document.error().text);
    vault.entries_ = std::move(document->entries);
    vault.others_ = std::move(document->others);
    return vault;
}

// Returns a copy, which is how remove_account_in still has the entry after removing it from the
// vault.
std::optional<VaultEntry> SecretVault::get(std::string_view account_id) const
{
    auto it = entries_.find(account_id);
    if (it == entries_.end())
        return std::nullopt;
    return it->second;
}

void SecretVault::put(std::string_view account_id, VaultEntry entry)
{
    entries_.insert_or_assign(std::string(account_id), std::move(entry));
}

bool SecretVault::remove(std::string_view account_id)
{
    auto it = entries_.find(account_id);
    if (it == entries_.end())
        return false;
    entries_.erase(it);
    return true;
}

vesk::Status SecretVault::try_save()
{
    if (!dir_)
        return vesk::fail("no config dir");
    if (open_error_)
        return vesk::fail("the credential vault could not be read, so it was left unchanged: " + *open_error_);

    std::error_code ec;
    auto key = read_key(*dir_);
    if (!key) {
        // A key is made only while no vault file needs the old one.
        if (fs::exists(*dir_ / key_file_name, ec) || fs::exists(*dir_ / file_name, ec))
            return vesk::fail("the credential vault key could not be read: " + key.error().text);
        key = VESK_TRY(detail::random_key());
        // The key is written before the vault. If the vault write then fails, the next open finds
        // no vault file and starts empty, and the next save reuses this key.
        VESK_TRY_VOID(atomic_file::write_creating_parent_with_mode({}, *dir_ / key_file_name, key->expose(), 0600));
    }

    const auto plain = detail::encode_vault(entries_, others_);
    auto sealed = VESK_TRY(detail::seal(*key, plain.expose()));
    return atomic_file::write_creating_parent_with_mode({}, *dir_ / file_name, sealed, 0600);
}

// The lock is taken before opening, so that no other holder of it can save between the read and
// the write here. When the change yields false, nothing is written and the result is false; true
// means the vault was saved.
vesk::Result<bool> SecretVault::change_in(const fs::path& vault_dir, std::string_view name, const Change& change,
                                          std::chrono::milliseconds wait)
{
    vesk::refuse_file_access_on_interface_thread("accounts::SecretVault::change_in", vault_dir.native());
    auto lock = VESK_TRY(settings_store::lock_document(vault_dir / file_name, wait));
    auto vault = open_in(vault_dir);
    if (vault.open_error_)
        return vesk::fail(std::string(name) + " cannot be read: " + *vault.open_error_ + "; it was left unchanged");
    if (!VESK_TRY(change(vault)))
        return false;
    if (auto saved = vault.try_save(); !saved)
        return vesk::fail(std::string(name) + " was not saved: " + saved.error().text);
    return true;
}

} // namespace accounts
