#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "accounts/account_store.hpp"
#include "base/result.hpp"

namespace settings_store {
class DocumentLock;
}

namespace accounts {

enum class AccountSyncHealth : std::uint8_t { Never, Syncing, Healthy, Offline, NeedsAuthentication, Error };

// "never", "syncing", "healthy", "offline", "needs_authentication", "error".
std::string_view health_name(AccountSyncHealth health);
std::optional<AccountSyncHealth> parse_health(std::string_view name);

struct AccountSyncStatus {
    AccountSyncHealth health = AccountSyncHealth::Never;
    std::optional<std::int64_t> last_attempt_unix;
    std::optional<std::int64_t> last_success_unix;
    std::optional<std::string> message;

    friend bool operator==(const AccountSyncStatus&, const AccountSyncStatus&) = default;
};

struct AccountSyncStatusStore {
    std::map<AccountId, AccountSyncStatus> statuses; // written in id order

    // As AccountStore::load: empty when missing; an unreadable file gives an
    // empty store that refuses to save.
    static AccountSyncStatusStore load();
    static AccountSyncStatusStore load_in(const std::filesystem::path& root);

    const AccountSyncStatus* get(std::string_view id) const;
    void remove(std::string_view id);

    // Under the account files' lock, which these take.
    vesk::Status save() const;
    vesk::Status save_in(const std::filesystem::path& root) const;
    // For a holder of that lock (`held`, the store's).
    vesk::Status save_in(const settings_store::DocumentLock& held, const std::filesystem::path& root) const;

    const std::optional<std::string>& load_error() const { return load_error_; }

    friend bool operator==(const AccountSyncStatusStore& a, const AccountSyncStatusStore& b)
    {
        return a.statuses == b.statuses;
    }

private:
    std::optional<std::string> load_error_;
};

// "sync-status.json" in the accounts folder under the root.
std::filesystem::path status_store_file(const std::filesystem::path& root);

nlohmann::ordered_json to_ordered_json(const AccountSyncStatus& status);
nlohmann::ordered_json to_ordered_json(const AccountSyncStatusStore& store);
vesk::Result<AccountSyncStatus> sync_status_from_json(const nlohmann::ordered_json& value);
vesk::Result<AccountSyncStatusStore> sync_status_store_from_json(const nlohmann::ordered_json& value);
vesk::Result<AccountSyncStatusStore> parse_sync_status_store(std::string_view text);

} // namespace accounts
