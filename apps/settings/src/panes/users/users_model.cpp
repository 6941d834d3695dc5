#include "panes/users/users_model.hpp"

#include <algorithm>
#include <variant>

#include <fmt/format.h>

#include "actions/operation_encoding.hpp"
#include "base/trimmed.hpp"
#include "panes/shared/form_fields.hpp"
#include "panes/users/user_change.hpp"

namespace settings::panes::users {

using areas::users::AccountReader;
using areas::users::LocalUser;
using areas::users::LocalUserList;
using areas::users::LocalUserSources;
using areas::users::read_local_users;
using areas::users::unreadable_accounts_text;

namespace {

const std::string& username_of(const LocalUser& user) { return user.username; }

using Op = actions::UserOperation;

// Every key a row's control writes begins so.
constexpr std::string_view row_key_prefix = "settings.users.";

vesk::Result<std::string> answer_of(const vesk::Status& result)
{
    if (!result)
        return std::unexpected(result.error());
    return std::string(updated);
}

void clear_text_field(collab_doc::Document& form, std::string_view key)
{
    fields::seed_text_field(form, key);
    fields::replace_text(form, key, "");
}

// The field of the new-user form a refusal names.
std::optional<std::string> field_named_by(std::string_view refusal)
{
    if (refusal.find("password") != std::string_view::npos)
        return std::string(password_field_id);
    if (refusal.find("full name") != std::string_view::npos)
        return std::string(keys::full_name);
    if (refusal.find("username") != std::string_view::npos || refusal.find("user named") != std::string_view::npos)
        return std::string(keys::username);
    return std::nullopt;
}

} // namespace

std::string identity_fingerprint(std::span<const std::uint8_t> key)
{
    std::string out;
    for (std::size_t i = 0; i < std::min<std::size_t>(4, key.size()); ++i)
        out += fmt::format("{:02x}", key[i]);
    return out;
}

UsersModel::UsersModel(UsersSources sources) : sources_(std::move(sources))
{
    if (!sources_.read_accounts)
        sources_.read_accounts = [](const LocalUserSources& accounts) { return read_local_users(accounts); };
    reload();
}

namespace {

// The sources without the service: the account files alone.
LocalUserSources files_only(LocalUserSources sources)
{
    sources.service_account = nullptr;
    return sources;
}

// What a job on the worker reads, copied out of the model so the job never
// touches it.
struct Reads {
    AccountReader read;
    LocalUserSources accounts;
    std::optional<std::filesystem::path> identity_dir;

    // With automatic login from the service, or from the files alone.
    vesk::Result<LocalUserList> list(bool ask_service) const
    {
        return read(ask_service ? accounts : files_only(accounts));
    }
    // What a change is judged against: the files, and the service's word
    // only where the change needs it (the role or automatic login, of its
    // own account). A service that did not answer for it fails the change
    // with its sentence: what it holds is not known.
    vesk::Result<LocalUserList> list_for(const actions::UserOperation& operation) const
    {
        const std::string* name = nullptr;
        if (const auto* autologin = std::get_if<actions::UserOperation::SetAutologin>(&operation.value))
            name = &autologin->username;
        if (const auto* admin = std::get_if<actions::UserOperation::SetAdmin>(&operation.value))
            name = &admin->username;
        if (name == nullptr || !accounts.service_account)
            return read(files_only(accounts));
        auto failure = std::make_shared<std::optional<vesk::Error>>();
        LocalUserSources asking = accounts;
        asking.service_account = [ask = accounts.service_account, name = *name,
                                  failure](const std::string& user) -> vesk::Result<os_actions::users::AccountState> {
            if (user != name)
                return vesk::fail("not asked");
            auto state = ask(user);
            if (!state && service_silent(state.error()))
                *failure = state.error();
            return state;
        };
        auto list = read(asking);
        if (*failure)
            return std::unexpected(**failure);
        return list;
    }
    std::optional<std::vector<runtime_identity::IdentityEntry>> identities() const
    {
        if (!identity_dir)
            return std::nullopt;
        auto listed = runtime_identity::unix::list_identities(*identity_dir);
        return listed ? std::move(*listed) : std::vector<runtime_identity::IdentityEntry>{};
    }
};

Reads reads_of(const UsersSources& sources)
{
    return Reads{sources.read_accounts, sources.accounts, sources.identity_dir};
}

} // namespace

void UsersModel::take_list(vesk::Result<LocalUserList> list)
{
    // A service that did not answer for the accounts leaves the list shown.
    if (!list && service_silent(list.error()))
        return;
    unreadable_ = list ? std::nullopt : std::optional<std::string>(unreadable_accounts_text(list.error().text));
    std::vector<LocalUser> listed = list ? std::move(list->users) : std::vector<LocalUser>{};
    listed_names_.clear();
    for (const auto& user : listed)
        listed_names_.push_back(user.username);
    users_ = user_order_.arrange(std::move(listed), username_of);
    left_out_ = list ? list->left_out : 0;
    // The form of an account that went goes with it, and what was typed in
    // it is wiped.
    std::erase_if(password_forms_, [&](const auto& form) {
        return std::ranges::find(listed_names_, form.first) == listed_names_.end();
    });
    for (auto& user : users_) {
        if (user.automatic_login_known) {
            service_accounts_[user.username] = {user.automatic_login, user.administrator};
        } else if (auto known = service_accounts_.find(user.username); known != service_accounts_.end()) {
            user.automatic_login = known->second.automatic_login;
            user.automatic_login_known = true;
            if (known->second.administrator)
                user.administrator = *known->second.administrator;
        }
    }
}

void UsersModel::take_identities(Identities identities)
{
    if (identities)
        identities_ = std::move(*identities);
}

void UsersModel::read_service_accounts()
{
    if (!sources_.accounts.service_account || users_.empty()) {
        service_asking_ = false;
        return;
    }
    std::vector<std::string> names;
    for (const auto& user : users_)
        names.push_back(user.username);
    const std::uint64_t read = ++login_reads_;
    service_asking_ = true;
    login_worker_.post([ask = sources_.accounts.service_account, names = std::move(names), read,
                        this]() -> ServiceWorker<>::Finish {
        std::map<std::string, os_actions::users::AccountState, std::less<>> known;
        std::optional<vesk::Error> unanswered;
        // The service answered that it holds no such account: one that has
        // just come may take its name before it has read the accounts.
        std::optional<vesk::Error> unheld;
        std::optional<vesk::Error> absent;
        for (const auto& name : names) {
            auto answer = ask(name);
            // A service that cannot say for one account (absent, or it did
            // not answer in time) is not asked for the others.
            if (!answer) {
                if (service_silent(answer.error()))
                    unanswered = answer.error();
                else if (answer.error().kind == vesk::ErrorKind::Absent)
                    absent = answer.error();
                else
                    unheld = answer.error();
                break;
            }
            known[name] = *answer;
        }
        return [known = std::move(known), unanswered = std::move(unanswered), absent = std::move(absent),
                unheld = std::move(unheld), names, read, this] {
            if (read != login_reads_)
                return;
            service_asking_ = false;
            service_unreached_ = unanswered ? std::optional(unanswered->text) : std::nullopt;
            // Made once for each reason, so a person who closed it does not
            // see it again at the next build of the page.
            if (!service_unreached_)
                unreached_message_.reset();
            else if (unreached_reason_ != service_unreached_)
                unreached_message_ = widgets::Message::error(
                    fmt::format("{}. Accounts cannot be changed until it answers.", *service_unreached_));
            unreached_reason_ = service_unreached_;
            // Watched from the first reading: a service that is absent (the
            // account files stand in), silent, or does not hold the files'
            // accounts yet is asked again once it may answer, and the page
            // then offers what it holds.
            const std::optional<std::string> missing = unanswered ? std::optional(unanswered->text)
                                                       : absent   ? std::optional(absent->text)
                                                       : unheld   ? std::optional(unheld->text)
                                                                  : std::nullopt;
            if (missing && !recovery_ && !names.empty())
                recovery_.emplace(answered([ask = sources_.accounts.service_account, name = names.front()] {
                                      return ask(name);
                                  }),
                                  sources_.users ? sources_.users->presence() : nullptr, wake_slot_);
            if (recovery_)
                recovery_->follow(missing);
            for (auto& user : users_)
                if (auto found = known.find(user.username); found != known.end()) {
                    user.automatic_login = found->second.automatic_login;
                    user.automatic_login_known = true;
                    if (found->second.administrator)
                        user.administrator = *found->second.administrator;
                    service_accounts_[user.username] = found->second;
                }
            rebuild_ = true;
        };
    });
}

void UsersModel::reload()
{
    worker_.post([reads = reads_of(sources_), this]() -> ServiceWorker<>::Finish {
        auto list = reads.list(false);
        auto identities = reads.identities();
        return [list = std::move(list), identities = std::move(identities), this]() mutable {
            reading_ = false;
            take_list(std::move(list));
            take_identities(std::move(identities));
            rebuild_ = true;
            read_service_accounts();
        };
    });
}

void UsersModel::change(std::function<vesk::Status(os_actions::users::Users&)> call, Done done)
{
    worker_.post([service = sources_.users, reads = reads_of(sources_), call = std::move(call),
                  done = std::move(done), this](const JobScope& job) mutable -> ServiceWorker<>::Finish {
        vesk::Status result = service ? call(*service) : vesk::fail(std::string(no_user_service));
        // A service that refused may not answer the reads either.
        auto list = reads.list(result.has_value());
        auto identities = reads.identities();
        return [job, result = std::move(result), list = std::move(list), identities = std::move(identities),
                done = std::move(done), this]() mutable {
            finish(job, answer_of(result), std::move(list), std::move(identities));
            if (done)
                done(result);
        };
    });
}

void UsersModel::sync(collab_doc::Document& form, const FrameCells& cells, std::span<const std::string> written)
{
    worker_.finish();
    login_worker_.finish();
    // The service answers otherwise than the failure shown: ask it afresh.
    if (recovery_ && recovery_->take_change())
        read_service_accounts();
    // The pointer left the list: it takes the system's order again.
    if (user_order_.released()) {
        std::stable_sort(users_.begin(), users_.end(), [&](const LocalUser& a, const LocalUser& b) {
            return std::ranges::find(listed_names_, a.username) < std::ranges::find(listed_names_, b.username);
        });
        users_ = user_order_.arrange(std::move(users_), username_of);
        rebuild_ = true;
    }
    // A change that ended before it reached this page (the account it was
    // checked against could not be read) is said here, as nothing else
    // would say it.
    if (auto failed = cells.take_failure_before_pane(actions::user_operation_id)) {
        set_error(failed->message);
        rebuild_ = true;
    }
    if (auto command = cells.take_command(tag))
        if (const auto* operation = command->get_if<Op>())
            take_command(cells, *operation, command->asked);
    form_handlers(form);
    account_handlers(form, written);
    identity_handlers(form);
}

void UsersModel::finish(const JobScope& job, const vesk::Result<std::string>& result, vesk::Result<LocalUserList> list,
                        Identities identities,
                        const FrameCells* cells, std::string_view key)
{
    // Only the operation this change belongs to is completed: a click made
    // while the action host waits for another user operation leaves that
    // operation to its own command.
    if (cells != nullptr)
        (void)cells->report_outcome(key, job.answer(result));
    set_error(result ? std::nullopt : std::optional<std::string>(result.error().text));
    // What a change came to is said too, so a press never ends in silence.
    if (result)
        message_ = widgets::Message::success(*result);
    field_at_fault_.reset();
    // A list read with the service's answers supersedes any read still out.
    if (list && std::ranges::any_of(list->users, &LocalUser::automatic_login_known))
        ++login_reads_;
    reading_ = false;
    take_list(std::move(list));
    take_identities(std::move(identities));
    rebuild_ = true;
    // A change the service did not answer says the service is silent: no
    // change is offered until it is asked again and answers.
    if (!result && service_silent(result.error()))
        read_service_accounts();
}

void UsersModel::set_error(std::optional<std::string> error)
{
    last_error_ = std::move(error);
    if (!last_error_) {
        message_.reset();
        return;
    }
    std::string text = "Could not change the user account: " + *last_error_;
    if (!text.ends_with('.'))
        text += '.';
    message_ = widgets::Message::error(std::move(text));
}

void UsersModel::take_command(const FrameCells& cells, const Op& operation,
                              std::optional<vesk::AskedClock::time_point> asked)
{
    const std::string key = actions::operation_key(actions::user_operation_id, operation);
    if (!cells.pending_with(key)) {
        set_error(std::string(stale_command));
        rebuild_ = true;
        return;
    }
    apply(operation, &cells, key, std::nullopt, asked);
}

void UsersModel::apply(const Op& operation, const FrameCells* cells, std::string key, std::optional<std::uint64_t> shown_uid,
                       std::optional<vesk::AskedClock::time_point> asked)
{
    // The list as the machine has it now, not as the pane last showed it,
    // read on the worker: the change is judged against it, so one asked
    // twice is carried out once.
    worker_.post([service = sources_.users, reads = reads_of(sources_), operation, key = std::move(key), cells,
                  shown_uid, this](const JobScope& job) -> ServiceWorker<>::Finish {
        auto list = reads.list_for(operation);
        auto result = change_account(operation, list, service.get(), shown_uid);
        // Read again after a change, so the pane shows what the service
        // holds; after a refusal the account files are enough.
        if (list)
            list = reads.list(result.has_value());
        auto identities = reads.identities();
        return [job, result = std::move(result), list = std::move(list), identities = std::move(identities),
                key = std::move(key), cells, this]() mutable {
            finish(job, result, std::move(list), std::move(identities), cells, key);
        };
    }, asked);
}

void UsersModel::form_handlers(collab_doc::Document& form)
{
    if (fields::take_flag(form, keys::add)) {
        form_open_ = true;
        fields::seed_text_field(form, keys::full_name);
        fields::seed_text_field(form, keys::username);
        rebuild_ = true;
    }
    if (fields::take_flag(form, keys::cancel)) {
        form_open_ = false;
        clear_text_field(form, keys::full_name);
        clear_text_field(form, keys::username);
        fields::put_bool(form, keys::administrator, false);
        new_password_->clear();
        rebuild_ = true;
    }
    if (fields::take_flag(form, keys::save)) {
        const std::string full_name = vesk::trimmed(fields::read_text(form, keys::full_name).value_or(""));
        const std::string username = vesk::trimmed(fields::read_text(form, keys::username).value_or(""));
        const bool administrator = fields::read_bool(form, keys::administrator).value_or(false);
        // Taken out of the shared buffer at once; wiped when it goes.
        vesk::SecretString password = std::move(*new_password_);
        new_password_->clear();
        auto secret = std::make_shared<vesk::SecretString>(std::move(password));
        change(
            [=](os_actions::users::Users& service) {
                return service.create_user_with_password(username, full_name, administrator, *secret);
            },
            [this, &form](const vesk::Status& result) {
                // A refused form keeps what was typed (the password aside)
                // and points at the field at fault.
                field_at_fault_ = result ? std::nullopt : field_named_by(result.error().text);
                if (field_at_fault_)
                    ++faults_;
                if (result) {
                    form_open_ = false;
                    clear_text_field(form, keys::full_name);
                    clear_text_field(form, keys::username);
                    fields::put_bool(form, keys::administrator, false);
                }
            });
    }
}

void UsersModel::account_handlers(collab_doc::Document& form, std::span<const std::string> written)
{
    // Only a press on a row's control writes a row's flag: with none this
    // synchronisation, the hundreds of rows a large machine lists are not
    // walked.
    if (std::ranges::none_of(written, [](const std::string& key) { return key.starts_with(row_key_prefix); }))
        return;
    // The rows as shown: a change rereads the list, the loop stays on the copy.
    const auto shown = users_;
    for (const auto& user : shown) {
        auto call = [&](auto asked, Done done = {}) { change(std::move(asked), std::move(done)); };
        // A button asks for what its label said; what the account holds
        // when the change runs decides whether anything is done.
        if (fields::take_flag(form, key_of(keys::role, user.username)))
            apply(Op{Op::SetAdmin{user.username, !user.administrator}}, nullptr, {}, user.uid);
        if (fields::take_flag(form, key_of(keys::autologin, user.username)))
            apply(Op{Op::SetAutologin{user.username, !user.automatic_login}}, nullptr, {}, user.uid);
        if (fields::take_flag(form, key_of(keys::remove, user.username))) {
            pending_removal_ = user.username;
            rebuild_ = true;
        }
        if (fields::take_flag(form, key_of(keys::keep, user.username)) && pending_removal_ == user.username) {
            pending_removal_.reset();
            rebuild_ = true;
        }
        for (bool remove_files : {true, false}) {
            if (!fields::take_flag(form, key_of(remove_files ? keys::confirm_remove : keys::confirm_remove_keep,
                                                user.username)))
                continue;
            pending_removal_.reset();
            apply(Op{Op::Remove{user.username, remove_files}}, nullptr, {}, user.uid);
        }
        if (fields::take_flag(form, key_of(keys::password, user.username))) {
            password_forms_.try_emplace(user.username, std::make_shared<vesk::SecretString>());
            rebuild_ = true;
        }
        if (fields::take_flag(form, key_of(keys::password_cancel, user.username))) {
            // The buffer is wiped as it goes.
            password_forms_.erase(user.username);
            rebuild_ = true;
        }
        if (fields::take_flag(form, key_of(keys::password_save, user.username))) {
            auto typed = changed_password(user.username);
            if (!typed)
                continue;
            auto password = std::make_shared<vesk::SecretString>(std::move(*typed));
            typed->clear();
            call([name = user.username, password](os_actions::users::Users& s) { return s.set_password(name, *password); },
                 [this, name = user.username](const vesk::Status& result) {
                     if (result) {
                         password_forms_.erase(name);
                         rebuild_ = true;
                     }
                 });
        }
    }
}

void UsersModel::identity_change(std::function<vesk::Status(const std::filesystem::path&)> change)
{
    worker_.post([reads = reads_of(sources_), change = std::move(change), this](const JobScope& job) -> ServiceWorker<>::Finish {
        vesk::Status result =
            reads.identity_dir ? change(*reads.identity_dir) : vesk::fail(std::string(no_identity_store));
        auto list = reads.list(false);
        auto identities = reads.identities();
        return [job, result = std::move(result), list = std::move(list), identities = std::move(identities),
                this]() mutable { finish(job, answer_of(result), std::move(list), std::move(identities)); };
    });
}

void UsersModel::identity_handlers(collab_doc::Document& form)
{
    namespace id = runtime_identity::unix;
    const auto shown = identities_;
    for (const auto& identity : shown) {
        if (fields::take_flag(form, key_of(keys::identity_activate, identity.id)))
            identity_change([id = identity.id](const auto& dir) { return id::set_active_identity(dir, id); });
        if (fields::take_flag(form, key_of(keys::identity_remove, identity.id))) {
            pending_identity_removal_ = identity.id;
            rebuild_ = true;
        }
        if (fields::take_flag(form, key_of(keys::identity_keep, identity.id)) &&
            pending_identity_removal_ == identity.id) {
            pending_identity_removal_.reset();
            rebuild_ = true;
        }
        if (fields::take_flag(form, key_of(keys::identity_confirm_remove, identity.id))) {
            pending_identity_removal_.reset();
            identity_change([id = identity.id](const auto& dir) { return id::remove_identity(dir, id); });
        }
        if (fields::take_flag(form, key_of(keys::identity_protect, identity.id)))
            identity_change([id = identity.id](const auto& dir) -> vesk::Status {
                VESK_TRY_VOID(id::secure_identity(dir, id));
                return {};
            });
    }
}

} // namespace settings::panes::users
