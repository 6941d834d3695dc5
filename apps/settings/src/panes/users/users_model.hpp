#pragma once

// The state of the Users pane and what it does in a synchronisation: the
// intake of user commands, the add-account form, the account rows' actions
// and the identity rows' actions. Widgets live in the view. Every read and
// change runs on the pane's worker: the account files (which may hold tens
// of thousands of lines), the identity store, automatic login (which only
// the user service knows) and every change to any of them. Until the first
// reading is in, the page says the accounts are being read.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "actions/system_operations.hpp"
#include "base/secret_string.hpp"
#include "collab_doc/document.hpp"
#include "os_actions/users.hpp"
#include "panes/shared/device_local_frame.hpp"
#include "panes/shared/held_order.hpp"
#include "panes/shared/service_recovery.hpp"
#include "panes/shared/service_worker.hpp"
#include "areas/users/local_users.hpp"
#include "runtime/identity.hpp"
#include "widgets/message.hpp"

namespace settings::panes::users {

namespace keys {
inline constexpr std::string_view add = "settings.users.add";
inline constexpr std::string_view save = "settings.users.form.save";
inline constexpr std::string_view cancel = "settings.users.form.cancel";
inline constexpr std::string_view full_name = "users.form.full_name";
inline constexpr std::string_view username = "users.form.username";
inline constexpr std::string_view administrator = "users.form.admin";
// Per account: the prefix followed by the username.
inline constexpr std::string_view role = "settings.users.role.";
inline constexpr std::string_view autologin = "settings.users.autologin.";
inline constexpr std::string_view remove = "settings.users.remove.";
inline constexpr std::string_view confirm_remove = "settings.users.confirm_remove.";
inline constexpr std::string_view confirm_remove_keep = "settings.users.confirm_remove_keep.";
inline constexpr std::string_view keep = "settings.users.keep.";
inline constexpr std::string_view password = "settings.users.password.";
inline constexpr std::string_view password_save = "settings.users.password_save.";
inline constexpr std::string_view password_cancel = "settings.users.password_cancel.";
// Per identity: the prefix followed by the identifier.
inline constexpr std::string_view identity_activate = "settings.users.identity.activate.";
inline constexpr std::string_view identity_remove = "settings.users.identity.remove.";
inline constexpr std::string_view identity_confirm_remove = "settings.users.identity.confirm_remove.";
inline constexpr std::string_view identity_keep = "settings.users.identity.keep.";
inline constexpr std::string_view identity_protect = "settings.users.identity.protect.";
} // namespace keys

// The id of the new user's password field.
inline constexpr std::string_view password_field_id = "users.form.password";

// A per-row key: the prefix followed by the row's id.
inline std::string key_of(std::string_view prefix, std::string_view id) { return std::string(prefix).append(id); }

inline constexpr std::string_view updated = "User account updated.";
inline constexpr std::string_view stale_command = "Ignored a stale user-management command.";
inline constexpr std::string_view no_longer_available = "User account is no longer available.";
inline constexpr std::string_view no_identity_store = "identity store is unavailable";
inline constexpr std::string_view no_user_service = "The user account service is not available.";

// Where the pane reads and changes accounts and identities.
struct UsersSources {
    std::shared_ptr<os_actions::users::Users> users; // none: every change fails
    areas::users::LocalUserSources accounts;
    std::optional<std::filesystem::path> identity_dir;
    // `areas::users::read_local_users` when none.
    areas::users::AccountReader read_accounts;
};

// The first four key bytes as eight lower-case hexadecimal digits; a key
// shorter than four bytes shows the bytes it has.
std::string identity_fingerprint(std::span<const std::uint8_t> key);

class UsersModel {
public:
    static constexpr DeviceLocalCommand::Tag tag = DeviceLocalCommand::Tag::Users;

    explicit UsersModel(UsersSources sources);

    // `written`: the form keys the controls wrote in this synchronisation.
    void sync(collab_doc::Document& form, const FrameCells& cells, std::span<const std::string> written);
    // Called by the worker once an answer is ready.
    void set_wake(std::function<void()> wake)
    {
        login_worker_.set_wake(wake);
        wake_slot_->set(wake);
        worker_.set_wake(std::move(wake));
    }
    // A read or a change is out on the service.
    bool busy() const { return worker_.busy() || login_worker_.busy(); }
    // For tests: waits up to `limit` until the workers have answered all.
    bool wait_for_worker(std::chrono::milliseconds limit) const
    {
        return wait_all_idle(limit, worker_, login_worker_);
    }

    // The account files have not answered yet.
    bool reading() const { return reading_; }
    // In the order shown: the system's, held while the pointer is on the
    // list.
    const std::vector<areas::users::LocalUser>& users() const { return users_; }
    const HeldOrder& user_order() const { return user_order_; }
    // Why the accounts could not be read, as a sentence; none when they were.
    const std::optional<std::string>& unreadable() const { return unreadable_; }
    // Accounts the list leaves out past its bound.
    std::size_t left_out() const { return left_out_; }
    const std::vector<runtime_identity::IdentityEntry>& identities() const { return identities_; }
    const std::optional<std::string>& last_error() const { return last_error_; }
    // What the last change came to, said in the page's message strip.
    const std::optional<widgets::Message>& message() const { return message_; }
    // Whether changes to the accounts are offered: the list is read and the
    // service that makes them has said what it holds (or is not there, and
    // the account tools stand in). Until then, and while it does not
    // answer, no change is offered.
    bool changes_offered() const { return !reading_ && !service_asking_ && !service_unreached_; }
    // The service has not said yet what it holds (it is being asked, or did
    // not answer): what it may yet offer keeps its place, not offered.
    bool service_pending() const { return service_asking_ || service_unreached_.has_value(); }
    // The sentence of an accounts service that is there and did not answer,
    // or of a bus that is down, as its last read met it; none while it
    // answers or where it is absent (the account tools stand in for it then).
    const std::optional<std::string>& service_unreached() const { return service_unreached_; }
    // The message that says so, the same one for as long as the reason holds.
    const std::optional<widgets::Message>& unreached_message() const { return unreached_message_; }
    // The id of the new-user field a refused save points at, if any.
    const std::optional<std::string>& field_at_fault() const { return field_at_fault_; }
    // Counts the refusals that named a field, so the keyboard is pointed at
    // the field once for each.
    std::uint64_t faults() const { return faults_; }
    const std::optional<std::string>& pending_removal() const { return pending_removal_; }
    const std::optional<std::string>& pending_identity_removal() const { return pending_identity_removal_; }
    // Each account's password form opens and closes on its own: closing
    // one above when another opens would move the row just pressed.
    bool password_open(std::string_view username) const { return password_forms_.contains(username); }
    bool form_open() const { return form_open_; }
    bool identity_store() const { return sources_.identity_dir.has_value(); }
    // The secret buffers the password fields type into; never the form.
    const std::shared_ptr<vesk::SecretString>& new_password() const { return new_password_; }
    // The buffer of `username`'s open password form; none while it is closed.
    std::shared_ptr<vesk::SecretString> changed_password(std::string_view username) const
    {
        auto open = password_forms_.find(username);
        return open != password_forms_.end() ? open->second : nullptr;
    }

    bool take_rebuild() { return std::exchange(rebuild_, false); }

private:
    void take_command(const FrameCells& cells, const actions::UserOperation& operation,
                      std::optional<vesk::AskedClock::time_point> asked);
    // Carries out `operation` on the worker against the accounts read there
    // (see user_change.hpp); its outcome goes to `key` when `cells` are given.
    // `asked`: when its caller asked for it, when that was before now.
    void apply(const actions::UserOperation& operation, const FrameCells* cells, std::string key,
               std::optional<std::uint64_t> shown_uid = std::nullopt,
               std::optional<vesk::AskedClock::time_point> asked = std::nullopt);
    void form_handlers(collab_doc::Document& form);
    void account_handlers(collab_doc::Document& form, std::span<const std::string> written);
    void identity_handlers(collab_doc::Document& form);
    using Done = std::function<void(const vesk::Status&)>;
    using Identities = std::optional<std::vector<runtime_identity::IdentityEntry>>;
    // Asks `change` of the user service on the worker, then reads the
    // accounts again there; `done` runs first when the answer is in.
    void change(std::function<vesk::Status(os_actions::users::Users&)> change, Done done = {});
    // Every change ends here: the outcome goes to `key` only while that
    // operation is the pending one, the error is kept, the lists are the
    // ones read after the change.
    // The failure said (none: the last change went through).
    void set_error(std::optional<std::string> error);
    void finish(const JobScope& job, const vesk::Result<std::string>& result,
                vesk::Result<areas::users::LocalUserList> list, Identities identities,
                const FrameCells* cells = nullptr, std::string_view key = {});
    // The first reading, on the worker: the account files with automatic
    // login as last read, and the identities; then automatic login is asked
    // of the service.
    void reload();
    void take_list(vesk::Result<areas::users::LocalUserList> list);
    void take_identities(Identities identities);
    // Asks the service that changes accounts what it holds for each one
    // listed: automatic login and, where it keeps it, the role.
    void read_service_accounts();
    // Carries out `change` in the identity store on the worker, then shows
    // the store and the account files as they are after it.
    void identity_change(std::function<vesk::Status(const std::filesystem::path&)> change);

    UsersSources sources_;
    std::vector<areas::users::LocalUser> users_;
    // The accounts' names in the system's order, and how the list is held.
    std::vector<std::string> listed_names_;
    HeldOrder user_order_;
    std::optional<std::string> unreadable_;
    std::size_t left_out_ = 0;
    std::vector<runtime_identity::IdentityEntry> identities_;
    std::optional<std::string> last_error_;
    std::optional<widgets::Message> message_;
    std::optional<std::string> service_unreached_;
    std::optional<std::string> unreached_reason_;
    std::optional<widgets::Message> unreached_message_;
    // The service is being asked for the listed accounts.
    bool service_asking_ = false;
    std::optional<std::string> field_at_fault_;
    std::uint64_t faults_ = 0;
    std::optional<std::string> pending_removal_;
    std::optional<std::string> pending_identity_removal_;
    std::shared_ptr<vesk::SecretString> new_password_ = std::make_shared<vesk::SecretString>();
    // The open password forms, by username, with what was typed in each.
    std::map<std::string, std::shared_ptr<vesk::SecretString>, std::less<>> password_forms_;
    // What the service last said of each account.
    std::map<std::string, os_actions::users::AccountState, std::less<>> service_accounts_;
    // Reads of the service asked so far; an older answer is dropped.
    std::uint64_t login_reads_ = 0;
    bool form_open_ = false;
    bool reading_ = true;
    bool rebuild_ = false;
    ServiceWorker<> worker_;
    // The service's word on the accounts is read beside the changes, so a
    // change never waits behind a read of a service that does not answer.
    ServiceWorker<> login_worker_;
    // A service that did not answer, or was not there, is asked again until
    // it answers otherwise (an absent one once it comes onto the system);
    // the accounts are then asked of it afresh.
    std::shared_ptr<WakeSlot> wake_slot_ = std::make_shared<WakeSlot>();
    std::optional<ServiceRecovery> recovery_;
};

} // namespace settings::panes::users
