#pragma once

// Local accounts where AccountsService is absent: read from the passwd and
// group files, changed with the shadow tools (useradd, usermod, userdel,
// chpasswd, gpasswd). Private to this library.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/system_paths.hpp"
#include "os_actions/users.hpp"

namespace system_backend {

class AccountFiles final : public os_actions::users::Users {
public:
    // The files are read under `paths`; the tools are looked up in
    // `tool_path` (a PATH-style list of folders).
    AccountFiles(vesk::SystemPaths paths, std::string tool_path)
        : paths_(std::move(paths)), tool_path_(std::move(tool_path))
    {
    }

    vesk::Status create_user(const std::string& name, const std::string& full_name, bool admin) override;
    vesk::Status create_user_with_password(const std::string& name, const std::string& full_name, bool admin,
                                           const vesk::SecretString& password) override;
    vesk::Status set_password(const std::string& name, const vesk::SecretString& password) override;
    vesk::Status delete_user(const std::string& name, std::uint64_t uid, bool remove_files) override;
    vesk::Status set_role(const std::string& name, bool admin) override;
    vesk::Status set_automatic_login(const std::string& name, bool enabled) override;
    vesk::Result<bool> automatic_login(const std::string& name) override;

private:
    vesk::Status run(const std::string& tool, const std::vector<std::string>& args,
                     std::optional<std::string> input = std::nullopt);
    vesk::Result<std::uint64_t> uid_of(const std::string& name) const;

    vesk::SystemPaths paths_;
    std::string tool_path_;
};

// Tries AccountsService first and, where it is not on a bus that answers,
// the account files. A service that did not answer in time, or a bus that is
// down, fails the call with its sentence: the change may still be under way
// there, so the tools never change the accounts beside it.
class UsersWithFallback final : public os_actions::users::Users {
public:
    UsersWithFallback(std::shared_ptr<os_actions::users::Users> service,
                      std::shared_ptr<os_actions::users::Users> files)
        : service_(std::move(service)), files_(std::move(files))
    {
    }

    vesk::Status create_user(const std::string& name, const std::string& full_name, bool admin) override;
    vesk::Status create_user_with_password(const std::string& name, const std::string& full_name, bool admin,
                                           const vesk::SecretString& password) override;
    vesk::Status set_password(const std::string& name, const vesk::SecretString& password) override;
    vesk::Status delete_user(const std::string& name, std::uint64_t uid, bool remove_files) override;
    vesk::Status set_role(const std::string& name, bool admin) override;
    vesk::Status set_automatic_login(const std::string& name, bool enabled) override;
    vesk::Result<bool> automatic_login(const std::string& name) override;
    vesk::Result<os_actions::users::AccountState> account_state(const std::string& name) override;
    // The accounts service's: the account files are always there.
    std::shared_ptr<os_actions::ServicePresence> presence() override { return service_->presence(); }

private:
    template <typename Call>
    auto either(Call&& call) -> decltype(call(std::declval<os_actions::users::Users&>()));

    std::shared_ptr<os_actions::users::Users> service_;
    std::shared_ptr<os_actions::users::Users> files_;
};

} // namespace system_backend
