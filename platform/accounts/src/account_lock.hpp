#pragma once

// The one lock of the account files: the store, the sync statuses, the vault
// and the journal change together, so they are changed by one holder at a
// time, in this process or another. It is the store's document lock
// ("accounts.json.lock" in the accounts folder) and, taken after it, the
// vault's own ("vault.enc.lock" in the vault folder), which other writers
// of the vault take alone.

#include <chrono>
#include <filesystem>

#include "base/result.hpp"
#include "settings_store/document_lock.hpp"

namespace accounts::detail {

struct AccountFilesLock {
    settings_store::DocumentLock store;
    settings_store::DocumentLock vault;
};

// Both locks, the store's first; `wait` bounds the two waits together.
vesk::Result<AccountFilesLock> lock_account_files(const std::filesystem::path& root, std::chrono::milliseconds wait);

// recover_interrupted_mutation_in for a caller that holds the lock.
vesk::Status recover_locked(const std::filesystem::path& root);

} // namespace accounts::detail
