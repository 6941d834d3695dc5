/*
 * Keeps the simulated machine's user accounts in the "users" object of its state and, when a
 * system root is given, mirrors them into that root's passwd and group files. Creating, deleting
 * and changing a role go through change_accounts, which writes the files as part of the change and
 * puts them back if it fails. Passwords and automatic login are changed in the state alone. Rules
 * are checked before anything is altered, and at least one administrator is kept when accounts are
 * deleted or demoted.
 */
#include "sim_backend/users.hpp"

#include <algorithm>
#include <utility>

#include <fmt/format.h>

#include "sim/root_dir.hpp"
#include "sim/machine.hpp"
#include "sim/state_json.hpp"
#include "sim/system_root.hpp"

namespace os_actions::users {

namespace {

using sim::Json;

constexpr std::string_view no_service = "accounts-daemon is not running";
// The uid given when no account has this one or a higher one.
constexpr std::uint64_t first_uid = 1000;

vesk::Result<Json*> section(Json& state) { return sim::member(state, "users", no_service); }
vesk::Result<const Json*> section(const Json& state) { return sim::member(state, "users", no_service); }

// The pointer leads into the accounts list, so it must not be used after that list grows, shrinks
// or moves.
vesk::Result<Json*> account_of(Json& users, const std::string& name)
{
    Json* account = sim::find_by(sim::list_at(users, "accounts"), "name", name);
    if (account == nullptr)
        return vesk::fail(fmt::format("No user named {}", name));
    return account;
}

std::size_t admin_count(const Json& users)
{
    std::size_t n = 0;
    for (const auto& account : sim::list_at(users, "accounts"))
        n += sim::flag(account, "admin") ? 1 : 0;
    return n;
}

// A missing or negative uid reads as 0. Cast directly, -1 would become the largest 64-bit value,
// and the + 1 in create would wrap round to 0.
std::uint64_t uid_of(const Json& account)
{
    return static_cast<std::uint64_t>(std::max<std::int64_t>(0, sim::optional_int(account, "uid").value_or(0)));
}

} // namespace

SimUsers::SimUsers(std::shared_ptr<sim::Machine> machine, std::optional<std::filesystem::path> system_root)
    : machine_(std::move(machine)), system_root_(std::move(system_root))
{
    // The real root is treated as no root at all, so the simulation does not write to the real
    // machine's account files. The path is resolved first, so that "/." or a link to "/" is
    // recognised too.
    if (system_root_ && std::filesystem::weakly_canonical(*system_root_) == "/")
        system_root_.reset();
}

// fn edits the state; if it fails, the files have not been touched and need no restoring.
vesk::Status SimUsers::change_accounts(std::string_view call, const std::function<vesk::Status(Json&)>& fn)
{
    bool files_written = false;
    auto changed = machine_->change(call, [&](Json& state) -> vesk::Status {
        VESK_TRY_VOID(fn(state));
        // The files are written from the changed state before it is kept:
        // when they cannot be, the change is refused, and the accounts and
        // the files still agree.
        if (system_root_) {
            // Set before the write, so that a write failing between the two files is also undone
            // below.
            files_written = true;
            VESK_TRY_VOID(write_account_files_of(state));
        }
        return {};
    });
    // Refused or not kept once the files were (perhaps partly) written:
    // they go back to the accounts in force.
    if (!changed && files_written)
        (void)write_account_files();
    // The caller gets the first failure; the outcome of putting the files back is not reported.
    return changed;
}

vesk::Status SimUsers::create_user(const std::string& name, const std::string& full_name, bool admin)
{
    return create(name, full_name, admin, nullptr);
}

vesk::Status SimUsers::create_user_with_password(const std::string& name, const std::string& full_name, bool admin,
                                                  const vesk::SecretString& password)
{
    return create(name, full_name, admin, &password);
}

// Shared by both public forms: a null password means none was given and is stored as null, which
// differs from an empty one. Names and password are checked before the state is opened.
vesk::Status SimUsers::create(const std::string& name, const std::string& full_name, bool admin,
                               const vesk::SecretString* password)
{
    VESK_TRY_VOID(username_acceptable(name));
    VESK_TRY_VOID(full_name_acceptable(full_name));
    if (password != nullptr)
        VESK_TRY_VOID(password_acceptable(name, *password));
    return change_accounts("users.create_user", [&](Json& state) -> vesk::Status {
        auto users = VESK_TRY(section(state));
        // Looked up read-only: adding a key to the users object would move
        // the accounts list held below.
        if (sim::find_by(sim::list_at(std::as_const(*users), "system_accounts"), "name", name) != nullptr)
            return vesk::fail(fmt::format("A user named {} already exists", name));
        auto& accounts = sim::list_at(*users, "accounts");
        if (sim::find_by(accounts, "name", name) != nullptr)
            return vesk::fail(fmt::format("A user named {} already exists", name));
        // One above the highest uid in use, and at least first_uid: accounts with 1000 and 1003
        // give 1004, so gaps are not filled. System accounts are not counted.
        std::uint64_t uid = first_uid;
        for (const auto& account : accounts)
            uid = std::max(uid, uid_of(account) + 1);
        accounts.push_back(Json{{"name", name},
                                {"full_name", full_name},
                                {"uid", uid},
                                {"admin", admin},
                                {"home", "/home/" + name},
                                {"shell", "/bin/bash"},
                                {"password", password != nullptr ? Json(sim::secret_digest(password->expose()))
                                                                 : Json(nullptr)}});
        return {};
    });
}

vesk::Status SimUsers::set_password(const std::string& name, const vesk::SecretString& password)
{
    VESK_TRY_VOID(password_acceptable(name, password));
    return machine_->change("users.set_password", [&](Json& state) -> vesk::Status {
        auto users = VESK_TRY(section(state));
        auto account = VESK_TRY(account_of(*users, name));
        (*account)["password"] = sim::secret_digest(password.expose());
        return {};
    });
}

vesk::Status SimUsers::delete_user(const std::string& name, std::uint64_t uid, bool remove_files)
{
    return change_accounts("users.delete_user", [&](Json& state) -> vesk::Status {
        auto users = VESK_TRY(section(state));
        auto account = VESK_TRY(account_of(*users, name));
        // The name alone is not enough: the account may have been removed and made again with
        // another uid since the caller looked.
        if (uid_of(*account) != uid)
            return vesk::fail(fmt::format("The user {} now has the uid {}, not {}", name, uid_of(*account), uid));
        if (sim::text(*users, "session_user") == name)
            return vesk::fail("The account of the person logged in cannot be removed");
        // The count includes this account, so 1 means it is the only administrator.
        if (sim::flag(*account, "admin") && admin_count(*users) <= 1)
            return vesk::fail("The last administrator cannot be removed");
        // Read before the erase, after which account no longer points at this entry.
        auto home = sim::text(*account, "home");
        auto& accounts = sim::list_at(*users, "accounts");
        accounts.erase(std::remove_if(accounts.begin(), accounts.end(),
                                      [&](const Json& a) { return sim::text(a, "name") == name; }),
                       accounts.end());
        // Otherwise automatic login would go on naming an account that is gone.
        if (sim::text(*users, "automatic_login") == name)
            (*users)["automatic_login"] = nullptr;
        // Records the home folder that outlives its account. This comes after the last use of
        // accounts, because adding a missing "kept_homes" key could move that list.
        if (!remove_files && !home.empty())
            sim::list_at(*users, "kept_homes").push_back(home);
        return {};
    });
}

vesk::Status SimUsers::set_role(const std::string& name, bool admin)
{
    return change_accounts("users.set_role", [&](Json& state) -> vesk::Status {
        auto users = VESK_TRY(section(state));
        auto account = VESK_TRY(account_of(*users, name));
        // Nothing to change is a success, and it is tested before the administrator rule.
        // change_accounts still rewrites the files.
        if (sim::flag(*account, "admin") == admin)
            return {};
        // The account is known to be an administrator here, so it is in the count: with two, the
        // first can be demoted and the second is refused.
        if (!admin && admin_count(*users) <= 1)
            return vesk::fail("At least one administrator must remain");
        (*account)["admin"] = admin;
        return {};
    });
}

vesk::Status SimUsers::set_automatic_login(const std::string& name, bool enabled)
{
    return machine_->change("users.set_automatic_login", [&](Json& state) -> vesk::Status {
        auto users = VESK_TRY(section(state));
        // Only the existence of the account matters, so the pointer is not kept.
        VESK_TRY_VOID(account_of(*users, name));
        // One account at most logs in by itself.
        if (enabled)
            (*users)["automatic_login"] = name;
        else if (sim::text(*users, "automatic_login") == name)
            (*users)["automatic_login"] = nullptr;
        return {};
    });
}

vesk::Result<bool> SimUsers::automatic_login(const std::string& name)
{
    return machine_->query<bool>("users.automatic_login", [&](const Json& state) -> vesk::Result<bool> {
        auto users = VESK_TRY(section(state));
        // An unknown name is a failure, so that false can only mean an existing account without
        // automatic login.
        if (sim::find_by(sim::list_at(*users, "accounts"), "name", name) == nullptr)
            return vesk::fail(fmt::format("No user named {}", name));
        return sim::text(*users, "automatic_login") == name;
    });
}

// Writes from the state in force, which is how change_accounts undoes a refused change; without a
// root it succeeds and does nothing.
vesk::Status SimUsers::write_account_files()
{
    if (!system_root_)
        return {};
    return machine_->read("users.account_files", [&](const Json& state) { return write_account_files_of(state); });
}

// Needs system_root_ to be set, which both callers test. Inside change_accounts the state passed
// is the changed one, not yet kept.
vesk::Status SimUsers::write_account_files_of(const Json& state)
{
    // The same text the machine's system root holds, so the files never
    // depend on which of the two wrote them last.
    auto users = VESK_TRY(section(state));
    const auto passwd = sim::passwd_text(*users);
    const auto group = sim::group_text(*users);
    // Beneath the root only: a link planted there must not carry the
    // account files onto real ones.
    auto root = VESK_TRY(sim::RootDir::open(*system_root_));
    // The two writes are separate: if the second fails, passwd is already new, and change_accounts
    // has to restore both.
    VESK_TRY_VOID(root.write_file("/etc/passwd", passwd, 0644));
    return root.write_file("/etc/group", group, 0644);
}

} // namespace os_actions::users
