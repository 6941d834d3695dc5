/*
 * Turns a clear-text password into a salted crypt hash, and wipes its own clear copy and the
 * hashing work area before it returns.
 */
#include "account_rules.hpp"

#include <algorithm>
#include <cstring>

#include <crypt.h>

#include <fmt/format.h>

namespace system_backend::detail {

vesk::Result<std::string> hashed_password(const vesk::SecretString& password)
{
    char salt[CRYPT_GENSALT_OUTPUT_SIZE];
    if (crypt_gensalt_rn(nullptr, 0, nullptr, 0, salt, sizeof salt) == nullptr)
        return vesk::fail("No password hashing method is available");
    crypt_data data{};
    std::string clear(password.expose());
    const char* hash = crypt_rn(clear.c_str(), salt, &data, sizeof data);
    // A null result becomes "*", so the single test below covers it together with crypt's failure
    // strings, which also begin with an asterisk.
    std::string out = hash != nullptr ? hash : "*";
    explicit_bzero(clear.data(), clear.size());
    explicit_bzero(&data, sizeof data);
    if (out.empty() || out[0] == '*')
        return vesk::fail("The password could not be hashed");
    return out;
}

} // namespace system_backend::detail
