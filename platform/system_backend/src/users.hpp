/*
 * Declares the AccountsService implementation of the Users interface. Names are the callers' only
 * handle on an account; object paths stay inside the class, passed between the private helpers and
 * the public calls.
 */
#pragma once

// Local accounts over AccountsService ("org.freedesktop.Accounts"). Private
// to this library.

#include <memory>

#include "bus.hpp"
#include "os_actions/users.hpp"

namespace system_backend {

class SystemUsers final : public os_actions::users::Users {
public:
    explicit SystemUsers(std::shared_ptr<detail::Bus> bus) : bus_(std::move(bus)) {}

    vesk::Status create_user(const std::string& name, const std::string& full_name, bool admin) override;
    vesk::Status create_user_with_password(const std::string& name, const std::string& full_name, bool admin,
                                           const vesk::SecretString& password) override;
    vesk::Status set_password(const std::string& name, const vesk::SecretString& password) override;
    vesk::Status delete_user(const std::string& name, std::uint64_t uid, bool remove_files) override;
    vesk::Status set_role(const std::string& name, bool admin) override;
    vesk::Status set_automatic_login(const std::string& name, bool enabled) override;
    vesk::Result<bool> automatic_login(const std::string& name) override;
    vesk::Result<os_actions::users::AccountState> account_state(const std::string& name) override;
    std::shared_ptr<os_actions::ServicePresence> presence() override;

private:
    // One account as it stood when find() asked. Nothing keeps it up to date, so each public call
    // looks the user up anew instead of storing one.
    struct Account {
        std::string path;
        detail::Properties properties;
    };
    vesk::Result<Account> find(const std::string& name);
    // Answers the new account's object path, which create_user_with_password needs to find the uid
    // if it has to remove the account again.
    vesk::Result<std::string> create(const std::string& name, const std::string& full_name, bool admin);

    // Shared with the presence object that presence() hands out, which may outlive this one.
    std::shared_ptr<detail::Bus> bus_;
};

} // namespace system_backend
