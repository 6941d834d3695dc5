/*
 * Removes one account's credential, metadata and sync status as a single journaled change. Under
 * the account files' lock it loads all three, writes the journal, then saves the vault (if it held
 * a credential), the account store and the statuses, in that order. When a save fails, what
 * earlier steps wrote is put back, and the journal is cleared only if that worked. The hook is
 * told after each finished step.
 */
#include "accounts/account_journal.hpp"

#include "account_lock.hpp"
#include "accounts/account_changes.hpp"
#include "accounts/paths.hpp"
#include "base/interface_thread.hpp"

namespace accounts {

namespace fs = std::filesystem;

namespace {

void tell(const ChangeStepHook& hook, ChangeStep step)
{
    if (hook)
        hook(step);
}

} // namespace

vesk::Status remove_account(AccountKind kind, std::string_view account_id)
{
    auto root = config_root();
    if (!root)
        return vesk::fail("no config dir");
    return remove_account_in(*root, kind, account_id);
}

vesk::Status remove_account_in(const fs::path& root, AccountKind kind, std::string_view account_id,
                               const ChangeStepHook& after_step, std::chrono::milliseconds wait)
{
    vesk::refuse_file_access_on_interface_thread("accounts::remove_account", root.native());
    // Decided on what the files hold under the lock, not on a page's copy.
    auto lock = detail::lock_account_files(root, wait);
    if (!lock)
        return vesk::fail(lock.error().text);
    const auto loaded = AccountStore::load_in(root);
    // An id the store does not hold passes this check, so a credential or status left without an
    // account is still removed.
    if (const Account* stored = loaded.get(account_id); stored && stored->type_id != type_id_of(kind))
        return vesk::fail("account type changed before removal; refresh Settings and try again");
    // An unreadable vault opens empty: the credential may well be in it, and
    // a removal that cannot reach it would leave it behind while saying it
    // was done. Nothing is changed then.
    auto vault = SecretVault::open_in(vault_dir_in(root));
    if (vault.open_error())
        return vesk::fail("could not remove saved credential: the credential vault cannot be read: " +
                          *vault.open_error());
    auto statuses = AccountSyncStatusStore::load_in(root);
    // Journaled before the first write, with the store and statuses as loaded; a failure here ends
    // the removal with the vault, store and statuses unchanged.
    VESK_TRY_VOID(begin_transaction_in(root, loaded, statuses));
    tell(after_step, ChangeStep::JournalWritten);

    // The entry is kept (in wiped memory) to put back if a later step fails.
    const std::optional<VaultEntry> previous = vault.get(account_id);
    // An account with no stored credential skips the vault save, and the roll-backs below then
    // leave the vault alone.
    const bool had_secret = vault.remove(account_id);
    if (had_secret) {
        if (auto saved = vault.try_save(); !saved) {
            (void)clear_transaction_in(root); // nothing was changed yet
            return vesk::fail("could not remove saved credential: " + saved.error().text);
        }
        tell(after_step, ChangeStep::VaultWritten);
    }

    // The removal works on a copy because `loaded` must stay intact: the roll-back of the status
    // step saves it again.
    auto store = loaded;
    store.remove(account_id);
    if (auto saved = store.save_in(lock->store, root); !saved) {
        vesk::Status undone = had_secret ? restore_secret_in(root, account_id, previous) : vesk::Status{};
        auto message = with_rollback_failure("could not remove account metadata: " + saved.error().text, undone);
        // After a failed roll-back the journal stays, so a later recovery can still find the
        // unfinished change.
        if (undone)
            (void)clear_transaction_in(root);
        return vesk::fail(std::move(message));
    }
    tell(after_step, ChangeStep::StoreWritten);

    statuses.remove(account_id);
    if (auto saved = statuses.save_in(lock->store, root); !saved) {
        // Both roll-backs run even if the first fails, so one failure does not keep the other file
        // from being restored.
        auto store_back = loaded.save_in(lock->store, root);
        auto secret_back = had_secret ? restore_secret_in(root, account_id, previous) : vesk::Status{};
        vesk::Status undone;
        if (!store_back && !secret_back)
            undone = vesk::fail(store_back.error().text + "; " + secret_back.error().text);
        else if (!store_back)
            undone = store_back;
        else if (!secret_back)
            undone = secret_back;
        auto message = with_rollback_failure("could not remove account sync status: " + saved.error().text, undone);
        if (undone)
            (void)clear_transaction_in(root);
        return vesk::fail(std::move(message));
    }
    tell(after_step, ChangeStep::StatusesWritten);

    VESK_TRY_VOID(complete_transaction_in(root, "account removal"));
    tell(after_step, ChangeStep::Completed);
    return {};
}

} // namespace accounts
