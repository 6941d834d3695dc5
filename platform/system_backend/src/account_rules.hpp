#pragma once

// What a new account's name, full name and password must meet (the service
// layer's rules), and the password's hash, alike for every way accounts are
// changed. Private to this library.

#include <string>
#include <string_view>

#include "base/result.hpp"
#include "base/secret_string.hpp"
#include "os_actions/users.hpp"

namespace system_backend::detail {

using os_actions::users::full_name_acceptable;
using os_actions::users::password_acceptable;
using os_actions::users::username_acceptable;

// A crypt(3) hash with the system's preferred method and a fresh salt; the
// clear text never leaves this process.
vesk::Result<std::string> hashed_password(const vesk::SecretString& password);

} // namespace system_backend::detail
