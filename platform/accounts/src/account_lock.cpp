/*
 * Takes the account store's document lock and then the vault's, within one shared deadline, and
 * hands both back as a single value.
 */
#include "account_lock.hpp"

#include <algorithm>

#include "accounts/account_store.hpp"
#include "accounts/paths.hpp"
#include "accounts/secret_vault.hpp"

namespace accounts::detail {

vesk::Result<AccountFilesLock> lock_account_files(const std::filesystem::path& root, std::chrono::milliseconds wait)
{
    const auto until = std::chrono::steady_clock::now() + wait;
    auto store = VESK_TRY(settings_store::lock_document(store_file(root), wait));
    // The vault gets what the store's wait left: of 500 ms with 200 ms spent, 300 ms; a deadline
    // already passed gives 0, not a negative wait.
    const auto left = std::max(std::chrono::milliseconds(0), std::chrono::duration_cast<std::chrono::milliseconds>(
                                                                 until - std::chrono::steady_clock::now()));
    auto vault = VESK_TRY(settings_store::lock_document(vault_dir_in(root) / SecretVault::file_name, left));
    return AccountFilesLock{std::move(store), std::move(vault)};
}

} // namespace accounts::detail
