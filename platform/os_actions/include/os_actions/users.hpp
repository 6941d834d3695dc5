#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "base/result.hpp"
#include "base/secret_string.hpp"

namespace sim {
class Machine;
}

// Local login accounts.
namespace os_actions::users {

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
};

class RealUsers final : public Users {
public:
    // With a system root, the accounts are also written as "etc/passwd" and
    // "etc/group" under it, so readers of those files see the simulated
    // accounts. Never the real "/": the files there are not ours.
    explicit RealUsers(std::shared_ptr<sim::Machine> machine, std::optional<std::filesystem::path> system_root = {});

    vesk::Status create_user(const std::string& name, const std::string& full_name, bool admin = false) override;
    vesk::Status create_user_with_password(const std::string& name, const std::string& full_name, bool admin,
                                           const vesk::SecretString& password) override;
    vesk::Status set_password(const std::string& name, const vesk::SecretString& password) override;
    vesk::Status delete_user(const std::string& name, std::uint64_t uid, bool remove_files) override;
    vesk::Status set_role(const std::string& name, bool admin) override;
    vesk::Status set_automatic_login(const std::string& name, bool enabled) override;
    vesk::Result<bool> automatic_login(const std::string& name) override;

    // Writes the account files under the system root (nothing without one).
    vesk::Status write_account_files();

private:
    vesk::Status create(const std::string& name, const std::string& full_name, bool admin,
                        const vesk::SecretString* password);
    vesk::Status changed(vesk::Status status);

    std::shared_ptr<sim::Machine> machine_;
    std::optional<std::filesystem::path> system_root_;
};

} // namespace os_actions::users
