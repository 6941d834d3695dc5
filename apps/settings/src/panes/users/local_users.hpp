#pragma once

// The machine's regular login accounts, read from "/etc/passwd" and
// "/etc/group" under the system root. The pane, the action catalogue and the
// executor's checks all read them here, so the three never disagree on who
// exists, who is an administrator and who is signed in.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "base/system_paths.hpp"

namespace settings::panes::users {

struct LocalUser {
    std::string username;
    std::string full_name; // the username when the account has none
    std::uint64_t uid = 0;
    bool administrator = false;
    bool current = false;
    bool automatic_login = false;
    // Whether the service could say; where it cannot (no AccountsService),
    // automatic login is not offered at all.
    bool automatic_login_known = false;

    friend bool operator==(const LocalUser&, const LocalUser&) = default;
};

// Where the accounts are read from; `from_environment` is the running
// application's: the system root of VESK_SYSTEM_ROOT and the name in USER.
struct LocalUserSources {
    vesk::SystemPaths paths;
    std::optional<std::string> current_user;
    // Whether the account logs in by itself; none (or an error) leaves it
    // unknown.
    std::function<vesk::Result<bool>(const std::string&)> automatic_login;

    static LocalUserSources from_environment(std::function<vesk::Result<bool>(const std::string&)> automatic_login);
};

// The accounts with a uid from 1000 to 59999 and a login shell, in the order
// of "/etc/passwd". Unreadable files give fewer or no accounts; never fails.
std::vector<LocalUser> load_local_users(const LocalUserSources& sources);

// A username the account files can hold: not empty, no "/", ":", ",", white
// space or control characters, not "." or "..", and no leading "-" (it would
// read as an option to the tools that manage accounts).
bool acceptable_username(std::string_view name);

} // namespace settings::panes::users
