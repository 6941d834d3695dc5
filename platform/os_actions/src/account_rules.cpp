/*
 * Judges the text of an account's username, full name and password, giving an empty success or a
 * failure with a message for the user. The three checks share no state, run in any order and stop
 * at the first broken rule.
 */
#include <algorithm>

#include <fmt/format.h>

#include "os_actions/users.hpp"

namespace os_actions::users {

namespace {
constexpr std::size_t min_password = 10;
}

vesk::Status username_acceptable(std::string_view name)
{
    // The emptiness test must come first, since name[0] is read right after it. "_web" passes and
    // "9web" fails: digits and '-' count only after the first character.
    bool valid = !name.empty() && name.size() <= 32 && ((name[0] >= 'a' && name[0] <= 'z') || name[0] == '_') &&
                 std::all_of(name.begin(), name.end(), [](char c) {
                     return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
                 });
    if (!valid)
        return vesk::fail("A username starts with a lower-case letter and uses only a-z, 0-9, '-' and '_' "
                          "(at most 32 characters)");
    return {};
}

vesk::Status full_name_acceptable(std::string_view full_name)
{
    if (full_name.find_first_of(":,\n\r") != std::string_view::npos)
        return vesk::fail("A full name may not contain ':', ',' or line breaks");
    return {};
}

vesk::Status password_acceptable(const std::string& name, const vesk::SecretString& password)
{
    if (password.size() < min_password)
        return vesk::fail(fmt::format("The password must be at least {} characters", min_password));
    if (password.expose() == name)
        return vesk::fail("The password must not be the username");
    return {};
}

} // namespace os_actions::users
