#pragma once

// The login accounts for the catalogue, as they are when a caller asks: what
// a caller reads is what it acts on, so no list read earlier is answered as
// the current one. Each query waits, bounded, for the account files read
// anew beside the interface thread (they may hold tens of thousands of
// lines), with automatic login from the user service when it answers in the
// same time; a service still busy with an earlier query is not waited for,
// and the accounts then come without automatic login, which is then not
// offered. None when not even the files answered in time.

#include <memory>

#include "os_actions/users.hpp"
#include "section_actions/personal/system_actions.hpp"

namespace settings {

class UsersNow {
public:
    explicit UsersNow(std::shared_ptr<os_actions::users::Users> service);

    section_actions::personal::UsersReading get() const;

private:
    struct Reads;
    std::shared_ptr<const Reads> reads_;
};

} // namespace settings
