/*
 * Changes one account's data on disk: the account with its credential, the password alone, or its
 * sync status. Each change refuses to run on the interface thread, takes the account files' lock,
 * and recovers an interrupted change before it loads a file, since recovery rewrites those files.
 * Saving an account can touch two files, so it writes a journal first, then the vault, then the
 * store, and clears the journal last. The other two write a single file and keep no journal.
 */
#include "accounts/account_changes.hpp"

#include "account_lock.hpp"
#include "accounts/account_journal.hpp"
#include "accounts/paths.hpp"
#include "base/interface_thread.hpp"
#include "base/log.hpp"

namespace accounts {

namespace fs = std::filesystem;

// decide runs under the lock and sees the store and vault just loaded from disk, so its choice
// does not rest on an older copy. It picks the account to save and, optionally, a new credential.
vesk::Result<Account> save_account_in(const fs::path& root, const DecideSave& decide, std::chrono::milliseconds wait)
{
    vesk::refuse_file_access_on_interface_thread("accounts::save_account", root.native());
    auto lock = VESK_TRY(detail::lock_account_files(root, wait));
    VESK_TRY_VOID(detail::recover_locked(root));
    auto store = AccountStore::load_in(root);
    if (store.load_error())
        return vesk::fail("your accounts could not be read, so nothing was saved: " + *store.load_error());
    auto vault = SecretVault::open_in(vault_dir_in(root));
    auto decided = VESK_TRY(decide(store, vault));
    // An unreadable vault opens empty: saving it would drop every
    // credential it holds.
    if (decided.credential && vault.open_error())
        return vesk::fail("could not save credential: the credential vault cannot be read: " + *vault.open_error());
    // Loaded only for the journal: this save leaves the statuses alone, but a recovery writes them
    // back too. An unreadable status file therefore stops the save.
    const auto statuses = AccountSyncStatusStore::load_in(root);
    VESK_TRY_VOID(begin_transaction_in(root, store, statuses));

    const std::string id = decided.account.id;
    bool vault_changed = false;
    std::optional<VaultEntry> previous;
    // An edit that keeps the saved password leaves the vault alone.
    if (decided.credential) {
        // Kept for the undo: an empty value means the id had no credential, and restoring then
        // removes the new one.
        previous = vault.get(id);
        vault.put(id, std::move(*decided.credential));
        if (auto saved = vault.try_save(); !saved) {
            (void)clear_transaction_in(root); // nothing was changed yet
            return vesk::fail("could not save credential: " + saved.error().text);
        }
        vault_changed = true;
    }

    store.upsert(decided.account);
    if (auto saved = store.save_in(lock.store, root); !saved) {
        const std::string error = saved.error().text;
        if (vault_changed)
            if (auto restored = restore_secret_in(root, id, previous); !restored)
                // The journal stays: the next recovery puts both back.
                return vesk::fail("could not persist account: " + error +
                                  "; credential rollback also failed: " + restored.error().text);
        (void)clear_transaction_in(root);
        vesk::log::warn({.message = "failed to persist account metadata", .error = error, .op = "account_store_save"});
        return vesk::fail("could not persist account: " + error);
    }
    // Clearing the journal makes the save final; until then a recovery would undo both writes.
    VESK_TRY_VOID(complete_transaction_in(root, "account save"));
    return std::move(decided.account);
}

vesk::Status replace_password_in(const fs::path& root, std::string_view account_id, const vesk::SecretString& secret,
                                 std::chrono::milliseconds wait)
{
    vesk::refuse_file_access_on_interface_thread("accounts::replace_password", root.native());
    auto lock = VESK_TRY(detail::lock_account_files(root, wait));
    VESK_TRY_VOID(detail::recover_locked(root));
    const auto store = AccountStore::load_in(root);
    if (store.load_error())
        return vesk::fail("your accounts could not be read: " + *store.load_error());
    if (!store.get(account_id))
        return vesk::fail("account no longer exists");
    auto vault = SecretVault::open_in(vault_dir_in(root));
    if (vault.open_error())
        return vesk::fail("the credential vault cannot be read: " + *vault.open_error());
    // The entry's other fields are kept; an id with no entry starts from a default one.
    auto entry = vault.get(account_id).value_or(VaultEntry{});
    entry.secret = secret;
    vault.put(account_id, std::move(entry));
    return vault.try_save();
}

vesk::Status change_sync_status_in(const fs::path& root, std::string_view account_id,
                                   const std::function<void(AccountSyncStatus&)>& change, std::chrono::milliseconds wait)
{
    vesk::refuse_file_access_on_interface_thread("accounts::change_sync_status", root.native());
    auto lock = VESK_TRY(detail::lock_account_files(root, wait));
    // A status written while a change waits to be rolled back would be
    // rolled back with it.
    VESK_TRY_VOID(detail::recover_locked(root));
    auto statuses = AccountSyncStatusStore::load_in(root);
    // An id with no status yet gets a default one, Never with no times, for change to fill in.
    change(statuses.statuses[std::string(account_id)]);
    return statuses.save_in(lock.store, root);
}

} // namespace accounts
