#pragma once

#include <functional>
#include <memory>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "os_actions/users.hpp"

namespace sim {
class Machine;
}

namespace os_actions::users {

class SimUsers final : public Users {
public:
    // With a system root, the accounts are also written as "etc/passwd" and
    // "etc/group" under it, so readers of those files see the simulated
    // accounts. Never the real "/": the files there are not ours.
    explicit SimUsers(std::shared_ptr<sim::Machine> machine, std::optional<std::filesystem::path> system_root = {});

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
    // A change of the accounts, with the account files written from the
    // changed state before it is kept.
    vesk::Status change_accounts(std::string_view call, const std::function<vesk::Status(nlohmann::ordered_json&)>& fn);
    vesk::Status write_account_files_of(const nlohmann::ordered_json& state);

    std::shared_ptr<sim::Machine> machine_;
    std::optional<std::filesystem::path> system_root_;
};

} // namespace os_actions::users
