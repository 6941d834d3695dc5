#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/result.hpp"

// The user's online accounts (mail, calendars, file servers). Passwords are
// never here: they live in the SecretVault under the account id.
namespace settings_store {
class DocumentLock;
}

namespace accounts {

using AccountId = std::string;
using AccountTypeId = std::string; // "email", "caldav", "webdav", "nextcloud", ...

struct Account {
    AccountId id;
    AccountTypeId type_id;
    std::string display_name;
    nlohmann::ordered_json config; // kind-specific; null when none
    bool enabled = true;
    std::uint8_t tint = 0;
    std::optional<std::string> owner;

    static Account new_account(AccountId id, AccountTypeId type_id);

    friend bool operator==(const Account&, const Account&) = default;
};

struct AccountStore {
    std::vector<Account> accounts;             // in store order
    std::map<AccountTypeId, AccountId> active; // per type id, its active account

    // The store in the configuration root; empty when there is none. A store
    // file that cannot be read also gives an empty store, which then refuses
    // to save so the unread accounts are not overwritten.
    static AccountStore load();
    static AccountStore load_in(const std::filesystem::path& root);

    const Account* get(std::string_view id) const;
    std::vector<Account> list(std::string_view type_id) const;
    std::optional<AccountId> active_id(std::string_view type_id) const;
    void upsert(Account account); // replaces the account with the same id in place
    void remove(std::string_view id);

    // Under the account files' lock, which these take.
    vesk::Status save() const;
    vesk::Status save_in(const std::filesystem::path& root) const;
    // For a holder of that lock (`held`, the store's).
    vesk::Status save_in(const settings_store::DocumentLock& held, const std::filesystem::path& root) const;

    // Why the store file could not be read, when it could not.
    const std::optional<std::string>& load_error() const { return load_error_; }

    friend bool operator==(const AccountStore& a, const AccountStore& b)
    {
        return a.accounts == b.accounts && a.active == b.active;
    }

private:
    std::optional<std::string> load_error_;
};

inline constexpr std::string_view store_file_name = "accounts.json";
// "accounts.json" in the accounts folder under the root.
std::filesystem::path store_file(const std::filesystem::path& root);

// JSON forms (members in the documented order; "owner" left out when none).
// Reading: unknown members skipped; a repeated member, a wrong type or a
// missing "id"/"type_id" refuses the record.
nlohmann::ordered_json to_ordered_json(const Account& account);
nlohmann::ordered_json to_ordered_json(const AccountStore& store);
vesk::Result<Account> account_from_json(const nlohmann::ordered_json& value);
vesk::Result<AccountStore> account_store_from_json(const nlohmann::ordered_json& value);
// From text, where repeated members are seen too.
vesk::Result<AccountStore> parse_account_store(std::string_view text);

} // namespace accounts
