#pragma once

// What a new account's name, full name and password must meet, and the
// password's hash, alike for every way accounts are changed. Private to this
// library.

#include <string>
#include <string_view>

#include "base/result.hpp"
#include "base/secret_string.hpp"

namespace system_backend::detail {

vesk::Status username_acceptable(std::string_view name);
vesk::Status full_name_acceptable(std::string_view full_name);
vesk::Status password_acceptable(const std::string& name, const vesk::SecretString& password);

// A crypt(3) hash with the system's preferred method and a fresh salt; the
// clear text never leaves this process.
vesk::Result<std::string> hashed_password(const vesk::SecretString& password);

} // namespace system_backend::detail
