#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "os_actions/service_presence.hpp"
#include "base/secret_string.hpp"

// Local login accounts.
namespace os_actions::users {

// What the service that manages accounts holds for one account.
struct AccountState {
    bool automatic_login = false;
    // None where the service does not keep the role: the account files'
    // groups say it then.
    std::optional<bool> administrator;

    friend bool operator==(const AccountState&, const AccountState&) = default;
};

class Users {
public:
    virtual ~Users() = default;
    // A new account starts with a locked password.
    virtual vesk::Status create_user(const std::string& name, const std::string& full_name, bool admin = false) = 0;
    // The account and its password in one step: when the password is
    // refused no account is left behind, so the same name can be tried again.
    virtual vesk::Status create_user_with_password(const std::string& name, const std::string& full_name, bool admin,
                                                   const vesk::SecretString& password) = 0;
    virtual vesk::Status set_password(const std::string& name, const vesk::SecretString& password) = 0;
    // `uid` must still belong to `name`, so a stale list cannot remove
    // an account that was re-created meanwhile.
    virtual vesk::Status delete_user(const std::string& name, std::uint64_t uid, bool remove_files) = 0;
    virtual vesk::Status set_role(const std::string& name, bool admin) = 0;
    virtual vesk::Status set_automatic_login(const std::string& name, bool enabled) = 0;
    virtual vesk::Result<bool> automatic_login(const std::string& name) = 0;
    // Automatic login and, where the service keeps it, the role, as the
    // service that changes them holds them.
    virtual vesk::Result<AccountState> account_state(const std::string& name)
    {
        auto automatic = automatic_login(name);
        if (!automatic)
            return std::unexpected(automatic.error());
        return AccountState{*automatic, std::nullopt};
    }

    // Where the service's coming onto the system can be seen; none where it
    // cannot.
    virtual std::shared_ptr<os_actions::ServicePresence> presence() { return nullptr; }
};

// What a new account's name, full name and any password must meet, alike
// for every back end: a name of a-z, 0-9, '-' and '_' that starts with a
// letter or '_' (at most 32 characters); a full name without ':', ',' or
// line breaks (the account files' separators); a password of at least 10
// characters that is not the name.
vesk::Status username_acceptable(std::string_view name);
vesk::Status full_name_acceptable(std::string_view full_name);
vesk::Status password_acceptable(const std::string& name, const vesk::SecretString& password);

} // namespace os_actions::users
