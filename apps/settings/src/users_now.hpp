#pragma once

// The login accounts for the catalogue, as they are when a caller asks: what
// a caller reads is what it acts on, so no list read earlier is answered as
// the current one. Each query is answered from the account files read anew
// beside the interface thread (they may hold tens of thousands of lines),
// with automatic login from the user service when it answers within the
// query's bound; a service still busy with an earlier query is not waited
// for, and the accounts then come without automatic login, which is then
// not offered. None when not even the files were read in time. Nothing here
// waits: a query whose reading is not in yet is told so and asked again.

#include <memory>

#include "os_actions/users.hpp"
#include "areas/users/local_users.hpp"
#include "section_actions/personal/system_actions.hpp"
#include "vesk_ui/resource_query.hpp"

namespace settings {

class UsersNow {
public:
    // `read`: `read_local_users` when none.
    explicit UsersNow(std::shared_ptr<os_actions::users::Users> service, areas::users::AccountReader read = {});

    section_actions::personal::UsersReading get(vesk_ui::ResourceQuery& query) const;

private:
    struct Reads;
    std::shared_ptr<const Reads> reads_;
};

} // namespace settings
