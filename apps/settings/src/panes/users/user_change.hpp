#pragma once

// One account change as it was asked (make this account an administrator,
// not "the opposite of what a list said"), carried out against the accounts
// as they are when it runs: a change that would change nothing says so and
// calls nothing, one for an account that is gone is refused. The pane's
// worker runs it for the action host's commands and the rows' buttons alike.

#include <cstdint>
#include <optional>
#include <string>

#include "actions/system_operations.hpp"
#include "base/result.hpp"
#include "os_actions/users.hpp"
#include "areas/users/local_users.hpp"

namespace settings::panes::users {

// A service that is there and did not answer, or a bus that is down: nobody
// can say what it holds, nor carry out a change through it. (An absent one
// is not: the account tools stand in for it.)
bool service_silent(const vesk::Error& error);

// `now`: the accounts read just before. `shown_uid`: the uid of the row the
// user pressed, which must still be the account's (a re-created account of
// the same name is another one). Answers the sentence that says what came
// of it, or why nothing was done.
vesk::Result<std::string> change_account(const actions::UserOperation& operation,
                                         const vesk::Result<areas::users::LocalUserList>& now, os_actions::users::Users* service,
                                         std::optional<std::uint64_t> shown_uid = std::nullopt);

} // namespace settings::panes::users
