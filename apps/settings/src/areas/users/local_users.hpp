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
#include "os_actions/users.hpp"

namespace settings::areas::users {

struct LocalUser {
    std::string username;
    std::string full_name; // the username when the account has none
    std::uint64_t uid = 0;
    bool administrator = false;
    bool current = false;
    bool automatic_login = false;
    // Whether the service that keeps accounts answered for this one: its
    // automatic login is then known, and the role is the service's word
    // where it keeps one. Where it cannot say (no AccountsService),
    // automatic login is not offered at all.
    bool automatic_login_known = false;

    friend bool operator==(const LocalUser&, const LocalUser&) = default;
};

// Where the accounts are read from; `from_environment` is the running
// application's: the system root of VESK_SYSTEM_ROOT and the name in USER.
struct LocalUserSources {
    vesk::SystemPaths paths;
    std::optional<std::string> current_user;
    // What the service that changes accounts holds for one: whether it logs
    // in by itself, and its role where the service keeps it (the groups say
    // it otherwise). None (or an error) leaves automatic login unknown and
    // the groups' word on the role. Once it fails as unreachable it is not
    // asked for the accounts after that one.
    using ServiceAccount = std::function<vesk::Result<os_actions::users::AccountState>(const std::string&)>;
    ServiceAccount service_account;

    static LocalUserSources from_environment(ServiceAccount service_account);
};

// At most this many accounts are listed; a machine with more says how many
// were left out.
inline constexpr std::size_t listed_user_bound = 500;
// "/etc/passwd" is read up to this size; a larger one is refused.
inline constexpr std::size_t account_file_limit = 16u << 20;

struct LocalUserList {
    std::vector<LocalUser> users;
    // Accounts past `listed_user_bound`, not listed.
    std::size_t left_out = 0;
};

// The accounts with a uid from 1000 to 59999 and a login shell, in the order
// of "/etc/passwd", their names made valid, printable text. Fails, naming
// the reason, when "/etc/passwd" cannot be read (missing, not a regular
// file, too large, not text); an unreadable "/etc/group" marks no one an
// administrator.
vesk::Result<LocalUserList> read_local_users(const LocalUserSources& sources,
                                             std::size_t bound = listed_user_bound);

// Reads the account files as `read_local_users` does, or stands in for it;
// never called on the interface thread.
using AccountReader = std::function<vesk::Result<LocalUserList>(const LocalUserSources&)>;

// The listed accounts, none when the list cannot be read: for readers that
// offer nothing against an account they cannot see.
std::vector<LocalUser> load_local_users(const LocalUserSources& sources);

// The sentence shown in place of the accounts when they cannot be read.
std::string unreadable_accounts_text(std::string_view reason);

// A username the account files can hold: not empty, no "/", ":", ",", white
// space or control characters, not "." or "..", and no leading "-" (it would
// read as an option to the tools that manage accounts).
bool acceptable_username(std::string_view name);

} // namespace settings::areas::users
