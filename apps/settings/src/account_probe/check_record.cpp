#include "account_probe/check_record.hpp"

#include <chrono>

#include "accounts/sync_status.hpp"
#include "base/interface_thread.hpp"
#include "base/log.hpp"

namespace settings::account_probe {

vesk::Status record_check(const std::optional<std::filesystem::path>& root, std::string_view account_id,
                          const vesk::Result<std::string>& result, std::int64_t now_unix)
{
    auto store = root ? accounts::AccountSyncStatusStore::load_in(*root) : accounts::AccountSyncStatusStore::load();
    auto& status = store.statuses[std::string(account_id)];
    status.last_attempt_unix = now_unix;
    if (result) {
        status.health = accounts::AccountSyncHealth::Healthy;
        status.last_success_unix = now_unix;
        status.message.reset();
    } else {
        status.health = accounts::AccountSyncHealth::Error;
        status.message = result.error().text;
    }
    return root ? store.save_in(*root) : store.save();
}

void record_check_now(const std::optional<std::filesystem::path>& root, std::string_view account_id,
                      const vesk::Result<std::string>& result)
{
    // The answer of a check is still kept from the interface thread.
    vesk::FileAccessLeftOnInterfaceThread left("the account check record");
    const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
    if (auto kept = record_check(root, account_id, result, now); !kept)
        vesk::log::warn("account check result not kept", kept.error().text, "record_check");
}

} // namespace settings::account_probe
