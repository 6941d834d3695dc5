// Saving a checked draft: one journalled change of the account store and
// the credential vault, so a failure or a crash between the two writes
// never leaves an account without its credential or the other way round.
// The draft is built again from the texts as checked, on the store and the
// vault as they are under the lock.

#include "accounts/account_changes.hpp"
#include "panes/external_accounts/accounts_model.hpp"

namespace settings::panes::accounts_pane {

vesk::Result<accounts::Account> save_draft(const std::filesystem::path& root, const PendingDraft& pending)
{
    return accounts::save_account_in(
        root, [&](const accounts::AccountStore& store, const accounts::SecretVault& vault)
                  -> vesk::Result<accounts::AccountSave> {
            auto draft = VESK_TRY(areas::external_accounts::build_account_draft(
                pending.kind, pending.edited_id, pending.draft_id, pending.texts, store, vault));
            accounts::AccountSave save{std::move(draft.account), std::nullopt};
            // An edit that keeps the saved password leaves the vault alone.
            if (!pending.texts.password.empty())
                save.credential = std::move(draft.credential);
            return save;
        });
}

} // namespace settings::panes::accounts_pane
