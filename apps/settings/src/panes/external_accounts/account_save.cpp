// Saving a checked draft: one journalled change of the account store and
// the credential vault, so a failure or a crash between the two writes
// never leaves an account without its credential or the other way round.

#include "accounts/account_journal.hpp"
#include "accounts/sync_status.hpp"
#include "base/interface_thread.hpp"
#include "base/log.hpp"
#include "panes/external_accounts/accounts_model.hpp"

namespace settings::panes::accounts_pane {

vesk::Status save_draft(const areas::external_accounts::Draft& draft, const vesk::SecretString& submitted_password)
{
    // External Accounts still saves a draft from the interface thread.
    vesk::FileAccessLeftOnInterfaceThread left("the account store and vault");
    auto store = accounts::AccountStore::load();
    const auto statuses = accounts::AccountSyncStatusStore::load();
    VESK_TRY_VOID(accounts::begin_transaction(store, statuses));

    const std::string& id = draft.account.id;
    bool vault_changed = false;
    std::optional<accounts::VaultEntry> previous;
    // An edit that keeps the saved password leaves the vault alone.
    if (!submitted_password.empty()) {
        auto vault = accounts::SecretVault::open();
        previous = vault.get(id);
        vault.put(id, draft.credential);
        if (auto saved = vault.try_save(); !saved) {
            (void)accounts::clear_transaction();
            return vesk::fail("could not save credential: " + saved.error().text);
        }
        vault_changed = true;
    }

    store.upsert(draft.account);
    if (auto saved = store.save(); !saved) {
        const std::string error = saved.error().text;
        if (vault_changed) {
            if (auto restored = accounts::restore_secret(id, previous); !restored)
                // The journal stays: the next recovery puts both back.
                return vesk::fail("could not persist account: " + error +
                                  "; credential rollback also failed: " + restored.error().text);
        }
        (void)accounts::clear_transaction();
        vesk::log::warn({.message = "failed to persist account metadata", .error = error, .op = "account_store_save"});
        return vesk::fail("could not persist account: " + error);
    }
    return accounts::complete_transaction("account save");
}

} // namespace settings::panes::accounts_pane
