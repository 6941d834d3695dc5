/*
 * Turns the outcome of a connection check into the account's stored sync status, stamping the
 * attempt with the wall clock in Unix seconds because the value outlives the process.
 */
#include "account_probe/check_record.hpp"

#include <chrono>

#include "accounts/account_changes.hpp"
#include "accounts/paths.hpp"
#include "base/log.hpp"

namespace settings::account_probe {

vesk::Status record_check(const std::optional<std::filesystem::path>& root, std::string_view account_id,
                          const vesk::Result<std::string>& result, std::int64_t now_unix)
{
    const auto where = root ? root : accounts::config_root();
    // No root given and no configuration root found: nothing is written and the caller gets a
    // failure.
    if (!where)
        return vesk::fail("no config dir");
    return accounts::change_sync_status_in(*where, account_id, [&](accounts::AccountSyncStatus& status) {
        status.last_attempt_unix = now_unix;
        if (result) {
            status.health = accounts::AccountSyncHealth::Healthy;
            status.last_success_unix = now_unix;
            status.message.reset();
        } else {
            // last_success_unix stays untouched here, so the status still tells when the account
            // last worked: success at 1000, then failure at 1600, leaves attempt 1600 and success
            // 1000.
            status.health = accounts::AccountSyncHealth::Error;
            status.message = result.error().text;
        }
    });
}

void record_check_now(const std::optional<std::filesystem::path>& root, std::string_view account_id,
                      const vesk::Result<std::string>& result)
{
    const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
    if (auto kept = record_check(root, account_id, result, now); !kept)
        vesk::log::warn("account check result not kept", kept.error().text, "record_check");
}

} // namespace settings::account_probe
