/*
 * Judges one user operation against a list of accounts read beforehand and turns it into at most
 * one service call and one sentence. change_account first deals with a list that could not be
 * read, then finds the target by name, then branches on the kind of operation. Role and automatic
 * login changes compare the wanted state with the listed one before they need the service, so a
 * null service matters only once there is something to change.
 */
#include "panes/users/user_change.hpp"

#include <algorithm>
#include <variant>

#include <fmt/format.h>

#include "panes/users/users_model.hpp"

namespace settings::panes::users {

using areas::users::LocalUser;
using areas::users::LocalUserList;
using areas::users::unreadable_accounts_text;

namespace {

using Op = actions::UserOperation;

std::string role_text(bool admin) { return admin ? "an administrator" : "a standard user"; }
std::string on_off(bool enabled) { return enabled ? "on" : "off"; }

std::string done(std::string_view what) { return fmt::format("{} {}", updated, what); }
std::string unchanged(std::string_view what) { return fmt::format("Nothing changed: {}", what); }

} // namespace

bool service_silent(const vesk::Error& error)
{
    return error.kind == vesk::ErrorKind::TimedOut || error.kind == vesk::ErrorKind::BusDown;
}

vesk::Result<std::string> change_account(const Op& operation, const vesk::Result<LocalUserList>& now,
                                         os_actions::users::Users* service, std::optional<std::uint64_t> shown_uid)
{
    // A silent service's error goes on unaltered, since UsersModel::finish tests its kind with
    // service_silent to decide whether to ask the service again.
    if (!now) {
        // The service that holds what the change needs did not answer: its
        // sentence says so.
        if (service_silent(now.error()))
            return std::unexpected(now.error());
        return vesk::fail(unreadable_accounts_text(now.error().text));
    }
    const std::string& name = std::visit([](const auto& op) -> const std::string& { return op.username; },
                                         operation.value);
    // The signed-in account never matches, so an operation on it ends in the same refusal as one
    // on an account that is gone.
    auto target = std::ranges::find_if(now->users, [&](const LocalUser& u) { return u.username == name && !u.current; });
    // With a row's uid of 1001 and a listed uid of 1002 under the same name, the change is
    // refused; without shown_uid the name alone decides.
    if (target == now->users.end() || (shown_uid && target->uid != *shown_uid))
        return vesk::fail(std::string(no_longer_available));
    const LocalUser user = *target;
    return std::visit(
        [&](const auto& op) -> vesk::Result<std::string> {
            using V = std::decay_t<decltype(op)>;
            if constexpr (std::is_same_v<V, Op::SetAdmin>) {
                // An operation without a value means the opposite of the listed role: an
                // administrator becomes a standard user.
                const bool admin = op.admin.value_or(!user.administrator);
                if (user.administrator == admin)
                    return unchanged(fmt::format("{} is already {}.", name, role_text(admin)));
                if (!service)
                    return vesk::fail(std::string(no_user_service));
                VESK_TRY_VOID(service->set_role(name, admin));
                return done(fmt::format("{} is now {}.", name, role_text(admin)));
            } else if constexpr (std::is_same_v<V, Op::SetAutologin>) {
                // Turning it the other way needs the way it is now.
                if (!op.enabled && !user.automatic_login_known)
                    return vesk::fail(fmt::format("Automatic login for {} could not be read; nothing was changed.", name));
                // The check above guarantees a known state whenever this has to fall back on the
                // opposite of it.
                const bool enabled = op.enabled.value_or(!user.automatic_login);
                // Unread, it is asked of the service, which says why it cannot.
                if (user.automatic_login_known && user.automatic_login == enabled)
                    return unchanged(fmt::format("automatic login is already {} for {}.", on_off(enabled), name));
                if (!service)
                    return vesk::fail(std::string(no_user_service));
                VESK_TRY_VOID(service->set_automatic_login(name, enabled));
                return done(fmt::format("Automatic login is now {} for {}.", on_off(enabled), name));
            } else {
                // Removal has no unchanged case, as the account was found in the list.
                if (!service)
                    return vesk::fail(std::string(no_user_service));
                // The uid comes from the list just searched, not from the caller's row.
                VESK_TRY_VOID(service->delete_user(name, user.uid, op.remove_files));
                return done(op.remove_files ? fmt::format("{} and their files were removed.", name)
                                            : fmt::format("{} was removed; their files were kept.", name));
            }
        },
        operation.value);
}

} // namespace settings::panes::users
