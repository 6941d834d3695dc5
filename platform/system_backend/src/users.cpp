/*
 * Manages local accounts through AccountsService. Most calls take a user name, which find() turns
 * into the user's object path and properties; changes to one user go to that path, while creating
 * and deleting go to the service's own object. Role and automatic login are compared with the
 * fetched properties first, and a value already in force sends nothing. Creating an account with a
 * password chains create() and set_password(), and removes the new account if the second step
 * fails.
 */
#include "users.hpp"

#include <fmt/format.h>

#include "account_rules.hpp"
#include "name_presence.hpp"

namespace system_backend {

namespace {

using detail::read;
using detail::password_acceptable;

const detail::Target accounts{"org.freedesktop.Accounts", vesk::services::accounts};
constexpr const char* accounts_path = "/org/freedesktop/Accounts";
constexpr const char* accounts_interface = "org.freedesktop.Accounts";
constexpr const char* user_interface = "org.freedesktop.Accounts.User";

// The two values of AccountType, kept as 32-bit integers because that is the type read from the
// property and written into the calls. `standard` is also what an unreadable type counts as.
constexpr std::int32_t standard = 0;
constexpr std::int32_t administrator = 1;

} // namespace

vesk::Result<SystemUsers::Account> SystemUsers::find(const std::string& name)
{
    // First of two round trips: the name gives the object path, and only with that path can the
    // properties be fetched below.
    auto path = bus_->with_proxy<sdbus::ObjectPath>(accounts, accounts_path, [&](sdbus::IProxy& proxy) {
        sdbus::ObjectPath found;
        proxy.callMethod("FindUserByName")
            .onInterface(accounts_interface)
            .withTimeout(bus_->time_left())
            .withArguments(name)
            .storeResultsTo(found);
        return found;
    });
    if (!path) {
        // Only an answer of the service says the user is not there.
        if (path.error().kind != vesk::ErrorKind::Other)
            return std::unexpected(path.error());
        return vesk::fail(fmt::format("No user named {}", name));
    }
    auto properties = VESK_TRY(bus_->get_all(accounts, *path, user_interface));
    return Account{*path, std::move(properties)};
}

vesk::Result<std::string> SystemUsers::create(const std::string& name, const std::string& full_name, bool admin)
{
    // Both texts are checked before the service is asked anything, so an unacceptable one costs no
    // call and no password prompt.
    VESK_TRY_VOID(detail::username_acceptable(name));
    VESK_TRY_VOID(detail::full_name_acceptable(full_name));
    // Only a user actually found stops here. A failed lookup goes on to CreateUser, whose own
    // outcome the caller then hears.
    if (find(name))
        return vesk::fail(fmt::format("A user named {} already exists", name));
    return bus_->with_proxy<std::string>(
        accounts, accounts_path,
        [&](sdbus::IProxy& proxy) {
            // The message is built by hand so that the permission to ask for a password can be set
            // on it before it is sent.
            auto message = proxy.createMethodCall(accounts_interface, "CreateUser");
            detail::allow_interactive_authorization(message);
            // The order of the arguments is fixed by CreateUser: name, full name, account type.
            message << name << full_name << (admin ? administrator : standard);
            // This form of callMethod takes a bare count of microseconds, so the time left is
            // converted before count(); a limit of 2 s is passed as 2000000.
            auto reply = proxy.callMethod(
                message, std::chrono::duration_cast<std::chrono::microseconds>(bus_->time_left()).count());
            sdbus::ObjectPath made;
            reply >> made;
            return std::string(made);
        },
        "Creating an account");
}

vesk::Status SystemUsers::create_user(const std::string& name, const std::string& full_name, bool admin)
{
    // The new account's path is of no use to this caller; only a failure is passed on.
    VESK_TRY(create(name, full_name, admin));
    return {};
}

vesk::Status SystemUsers::create_user_with_password(const std::string& name, const std::string& full_name, bool admin,
                                                    const vesk::SecretString& password)
{
    // set_password makes the same check, but by then the account exists. Checking here refuses a
    // bad password before anything is created.
    VESK_TRY_VOID(password_acceptable(name, password));
    auto path = VESK_TRY(create(name, full_name, admin));
    auto set = set_password(name, password);
    if (set)
        return {};
    // No half-made account is left behind, so the same name can be tried again.
    if (auto uid = bus_->get_property(accounts, path, user_interface, "Uid"); uid && uid->containsValueOfType<std::uint64_t>())
        (void)bus_->call(accounts, accounts_path, accounts_interface, "DeleteUser", bus_->limit(),
                         static_cast<std::int64_t>(uid->get<std::uint64_t>()), true);
    // The caller hears why the password failed; the outcome of the removal is dropped.
    return set;
}

vesk::Status SystemUsers::set_password(const std::string& name, const vesk::SecretString& password)
{
    VESK_TRY_VOID(password_acceptable(name, password));
    auto account = VESK_TRY(find(name));
    // Only the hash crosses the bus. It is made after the lookup, so an unknown user costs no
    // hashing.
    auto hash = VESK_TRY(detail::hashed_password(password));
    return bus_->call_privileged("Changing a password", accounts, account.path, user_interface, "SetPassword",
                                 bus_->limit(), hash, std::string());
}

vesk::Status SystemUsers::delete_user(const std::string& name, std::uint64_t uid, bool remove_files)
{
    auto account = VESK_TRY(find(name));
    // The uid guards against a name that has since been given to another account. An unreadable
    // Uid counts as 0, so a request for 1001 is then refused with 0 in the text.
    auto current = read<std::uint64_t>(account.properties, "Uid").value_or(0);
    if (current != uid)
        return vesk::fail(fmt::format("The user {} now has the uid {}, not {}", name, current, uid));
    // The property holds the uid unsigned, but DeleteUser takes it as a signed 64-bit number,
    // hence the cast.
    return bus_->call_privileged("Deleting an account", accounts, accounts_path, accounts_interface, "DeleteUser",
                                 bus_->limit(), static_cast<std::int64_t>(uid), remove_files);
}

vesk::Status SystemUsers::set_role(const std::string& name, bool admin)
{
    auto account = VESK_TRY(find(name));
    // Compares two booleans: AccountType 1 with admin true, or 0 with admin false, is already in
    // force and returns.
    if ((read<std::int32_t>(account.properties, "AccountType").value_or(standard) == administrator) == admin)
        return {};
    return bus_->call_privileged("Changing an account's role", accounts, account.path, user_interface,
                                 "SetAccountType", bus_->limit(), admin ? administrator : standard);
}

vesk::Status SystemUsers::set_automatic_login(const std::string& name, bool enabled)
{
    auto account = VESK_TRY(find(name));
    if (read<bool>(account.properties, "AutomaticLogin").value_or(false) == enabled)
        return {};
    return bus_->call_privileged("Changing automatic login", accounts, account.path, user_interface,
                                 "SetAutomaticLogin", bus_->limit(), enabled);
}

vesk::Result<bool> SystemUsers::automatic_login(const std::string& name)
{
    return VESK_TRY(account_state(name)).automatic_login;
}

vesk::Result<os_actions::users::AccountState> SystemUsers::account_state(const std::string& name)
{
    auto account = VESK_TRY(find(name));
    // Filled by position: automatic login first, administrator second. Both are booleans, so
    // swapping them would still compile.
    return os_actions::users::AccountState{
        read<bool>(account.properties, "AutomaticLogin").value_or(false),
        read<std::int32_t>(account.properties, "AccountType").value_or(standard) == administrator};
}

std::shared_ptr<os_actions::ServicePresence> SystemUsers::presence()
{
    return std::make_shared<detail::NamePresence>(bus_, accounts.service);
}

} // namespace system_backend
