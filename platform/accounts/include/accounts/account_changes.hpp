#pragma once

// The changes of one account that the accounts page and the action host
// make: saving an account (added or edited) with its credential, replacing
// its saved password, and keeping what a check of it found. Each is made
// whole under the account files' lock, waited for at most `wait` and then
// refused in words ("accounts.json is being changed by another program;
// nothing was changed, try again"), on what the files hold under that lock,
// never on a copy read earlier; members and entries of other programs stay.
// Never on the interface thread.

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "accounts/account_store.hpp"
#include "accounts/secret_vault.hpp"
#include "accounts/sync_status.hpp"
#include "base/result.hpp"

namespace accounts {

// How long another holder of the account files' lock is waited for.
inline constexpr std::chrono::milliseconds account_lock_wait{2000};

// What a save decided on the store and vault as read under the lock: the
// account to keep, and the credential to keep with it (none: the saved one
// stays as it is).
struct AccountSave {
    Account account;
    std::optional<VaultEntry> credential;
};
using DecideSave = std::function<vesk::Result<AccountSave>(const AccountStore& store, const SecretVault& vault)>;

// One journalled change of the store and the vault: recovers an interrupted
// change, reads both, lets `decide` refuse or name the account, writes the
// credential (when one is given) and then the account. Answers the account
// saved. A store or vault that does not read refuses the change.
vesk::Result<Account> save_account_in(const std::filesystem::path& root, const DecideSave& decide,
                                      std::chrono::milliseconds wait = account_lock_wait);

// The account's saved password replaced by `secret`, its other parts kept.
// Refused when the account is no longer stored or the vault does not read.
vesk::Status replace_password_in(const std::filesystem::path& root, std::string_view account_id,
                                 const vesk::SecretString& secret, std::chrono::milliseconds wait = account_lock_wait);

// The account's sync status changed by `change` (a new one when it had
// none), every other status as stored.
vesk::Status change_sync_status_in(const std::filesystem::path& root, std::string_view account_id,
                                   const std::function<void(AccountSyncStatus&)>& change,
                                   std::chrono::milliseconds wait = account_lock_wait);

} // namespace accounts
