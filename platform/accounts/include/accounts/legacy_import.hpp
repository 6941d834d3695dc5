#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "accounts/account_changes.hpp"
#include "accounts/account_records.hpp"
#include "accounts/account_store.hpp"

// The one-time import of the older per-kind account documents
// ("files/accounts.json": WebDAV, "nextcloud/accounts.json": Nextcloud, both
// under the configuration root) into the account store. The older documents
// are only read, never changed. Once done, the marker
// "legacy-settings-import-v1" in the accounts folder says so and they are not
// read again; until then every load tries again.
namespace accounts {

inline constexpr std::string_view legacy_import_marker_name = "legacy-settings-import-v1";

// Adds the older records whose ids the store does not hold yet, WebDAV first,
// in document order: an account already in the store is never overwritten and
// a repeated id keeps its first record. Answers whether the store gained
// accounts; the ids that were skipped are appended to `skipped` when given.
bool merge_legacy_accounts(AccountStore& store, const std::vector<DavAccount>& webdav,
                           const std::vector<NextcloudAccount>& nextcloud, std::vector<std::string>* skipped = nullptr);

// What the accounts page shows, loaded afresh, under the account files'
// lock: recovers an interrupted account change (a failure is logged and the
// load goes on, without importing), loads the store, imports the older
// documents if that was not done yet, and answers the listing of the store.
// The import is marked done only once every older document that exists was
// read: one that does not read is named in the listing's `older_unread` and
// its accounts come at a later load, once it reads. Never fails; failures
// are logged as warnings: "could not recover interrupted account mutation",
// "could not persist imported legacy accounts" (the import is then tried
// again at the next load and the unsaved accounts are not listed), "could
// not mark legacy account import complete", and for an older document that
// exists but cannot be read "older account file is unreadable; its accounts
// were not imported". A lock held past `wait` by another program: the
// store as it reads, without recovery or import. Without a configuration
// root, the listing of the store alone. Never on the interface thread.
AccountListing load_store_with_legacy_import();
AccountListing load_store_with_legacy_import_in(const std::filesystem::path& root,
                                                std::chrono::milliseconds wait = account_lock_wait);

} // namespace accounts
