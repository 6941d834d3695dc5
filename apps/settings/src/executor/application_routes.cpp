// The application-level routes of the executor: account operations, agent
// provider changes, the review of an update rollback and the opening of a
// section by its slug.

#include <algorithm>
#include <expected>
#include <memory>
#include <utility>

#include <fmt/format.h>

#include "accounts/account_journal.hpp"
#include "accounts/account_store.hpp"
#include "accounts/paths.hpp"
#include "accounts/secret_vault.hpp"
#include "actions/operation_encoding.hpp"
#include "actions/operation_kind.hpp"
#include "agent/model_gateway.hpp"
#include "agent/provider_config.hpp"
#include "base/interface_thread.hpp"
#include "base/log.hpp"
#include "base/overloaded.hpp"
#include "executor/operation_executor.hpp"
#include "executor/provider_changes.hpp"
#include "panes/shared/service_worker.hpp"
#include "areas/external_accounts/account_draft.hpp"
#include "section_actions/personal/system_actions.hpp"

namespace settings::executor {

using vesk_ui::InvokeResult;
using vesk_ui::OperationHandle;
using vesk_ui::StartOutcome;

namespace {

constexpr std::string_view kind_mismatch = "operation kind does not match account operation";

using vesk::Overloaded;

InvokeResult refuse(std::string text)
{
    return std::unexpected(std::move(text));
}

std::optional<AccountKind> account_kind_of_slug(std::string_view slug)
{
    if (slug == "mail")
        return AccountKind::Mail;
    if (slug == "caldav")
        return AccountKind::CalDav;
    if (slug == "webdav")
        return AccountKind::WebDav;
    if (slug == "nextcloud")
        return AccountKind::Nextcloud;
    return std::nullopt;
}

using A = actions::AccountOperation;

StartOutcome from_invoke(const InvokeResult& answer)
{
    if (!answer)
        return StartOutcome::failed(answer.error());
    return StartOutcome::completed();
}

StartOutcome completed_with(std::string message)
{
    return StartOutcome::completed(vesk_ui::OperationResult{{}, std::move(message)});
}

// A route taken through invoke, completed with the sentence of what it did.
StartOutcome answered(const InvokeResult& answer, std::string message)
{
    if (!answer)
        return StartOutcome::failed(answer.error());
    if (!*answer)
        return StartOutcome::not_handled();
    return completed_with(std::move(message));
}

// The account a form request names, if any.
std::optional<std::string> named_account(const A& operation)
{
    if (const auto* open = std::get_if<A::Open>(&operation.value))
        return open->id;
    if (const auto* edit = std::get_if<A::Edit>(&operation.value))
        return edit->id;
    if (const auto* again = std::get_if<A::Reauthenticate>(&operation.value))
        return again->id;
    return std::nullopt;
}

accounts::AccountStore load_store(const std::optional<std::filesystem::path>& root)
{
    return root ? accounts::AccountStore::load_in(*root) : accounts::AccountStore::load();
}

accounts::SecretVault open_vault(const std::optional<std::filesystem::path>& root)
{
    return root ? accounts::SecretVault::open_in(accounts::vault_dir_in(*root)) : accounts::SecretVault::open();
}

bool closes_a_form(const A& operation)
{
    return std::holds_alternative<A::CancelForm>(operation.value) ||
           std::holds_alternative<A::CancelReauthentication>(operation.value);
}

// Over a store that does not read, every request that would open a form or
// change an account is refused with the reason: the page offers none of it.
std::optional<std::string> refusal_over(const A& operation, const std::optional<std::string>& unread)
{
    if (closes_a_form(operation) || !unread)
        return std::nullopt;
    return section_actions::personal::accounts_unread_text(*unread);
}

// The name the External Accounts page shows for the account, else its id.
std::string account_title(const accounts::AccountStore& store, const std::string& id)
{
    const auto* account = store.get(id);
    return account != nullptr && !account->display_name.empty() ? account->display_name : id;
}

// What a request to the External Accounts page did, in its own words. The
// form it opens, submits or closes is the page's: a submission is checked
// and saved there, and the page shows how that went.
std::string account_request_message(const A& operation, const accounts::AccountStore& store)
{
    namespace page = areas::external_accounts;
    return std::visit(
        Overloaded{
            [](const A::Add& op) {
                auto kind = account_kind_of_slug(op.kind);
                return fmt::format("Asked External Accounts to open Add {} account; an account form already "
                                   "open there stays as it is.",
                                   kind ? page::kind_label(*kind) : std::string_view(op.kind));
            },
            [&](const A::Open& op) {
                return fmt::format("Opened {} for editing in External Accounts.", account_title(store, op.id));
            },
            [&](const A::Edit& op) {
                return fmt::format("Opened {} for editing in External Accounts.", account_title(store, op.id));
            },
            [&](const A::Reauthenticate& op) {
                return fmt::format("Opened Sign in again for {} in External Accounts.", account_title(store, op.id));
            },
            [](const A::CancelForm&) {
                return std::string("Closed the account form in External Accounts; nothing was saved.");
            },
            [](const A::CancelReauthentication&) {
                return std::string("Closed Sign in again in External Accounts; nothing was changed.");
            },
            [](const A::SubmitForm&) {
                return std::string("Handed the account form to External Accounts, which checks and saves it and "
                                   "shows the result.");
            },
            [](const A::SubmitReauthentication&) {
                return std::string("Handed the new password to External Accounts, which checks and saves it and "
                                   "shows the result.");
            },
            [](const auto&) { return std::string("Done in External Accounts."); },
        },
        operation.value);
}

// The External Accounts page's command for a form request or a submission
// of the given kind.
std::expected<AccountsPaneCommand, std::string> account_command(std::uint8_t kind, const A& operation)
{
    using C = AccountsPaneCommand;
    const auto mismatch = std::unexpected(std::string(kind_mismatch));
    if (kind == actions::operation_kind::configuration)
        return mismatch;
    if (kind == actions::operation_kind::effect) {
        if (std::holds_alternative<A::SubmitForm>(operation.value))
            return C{C::SubmitForm{}};
        if (std::holds_alternative<A::SubmitReauthentication>(operation.value))
            return C{C::SubmitReauthentication{}};
        return mismatch;
    }
    return std::visit(Overloaded{
                          [](const A::Add& op) -> std::expected<C, std::string> {
                              auto account_kind = account_kind_of_slug(op.kind);
                              if (!account_kind)
                                  return std::unexpected(std::string("unknown account kind"));
                              return C{C::Add{*account_kind}};
                          },
                          [](const A::Open& op) -> std::expected<C, std::string> { return C{C::Edit{op.id}}; },
                          [](const A::Edit& op) -> std::expected<C, std::string> { return C{C::Edit{op.id}}; },
                          [](const A::Reauthenticate& op) -> std::expected<C, std::string> {
                              return C{C::Reauthenticate{op.id}};
                          },
                          [](const A::CancelForm&) -> std::expected<C, std::string> { return C{C::CancelForm{}}; },
                          [](const A::CancelReauthentication&) -> std::expected<C, std::string> {
                              return C{C::CancelReauthentication{}};
                          },
                          [&](const auto&) -> std::expected<C, std::string> { return mismatch; },
                      },
                      operation.value);
}

} // namespace

StartOutcome OperationExecutor::start_account_operation(std::uint8_t kind, std::string_view payload,
                                                        OperationHandle handle)
{
    auto operation = vesk::json::decode<A>(payload);
    if (!operation)
        return StartOutcome::failed(operation.error().text);
    host_.select_pane(sections::external_accounts);
    if (kind == actions::operation_kind::effect &&
        (std::holds_alternative<A::Test>(operation->value) || std::holds_alternative<A::Remove>(operation->value)))
        return start_account_request(kind, std::move(*operation), handle);
    // Refused for what it is before anything is read.
    if (auto command = account_command(kind, *operation); !command)
        return StartOutcome::failed(std::move(command.error()));
    // Closing a form needs no account.
    if (closes_a_form(*operation))
        return answered(publish_account_command(kind, *operation),
                        account_request_message(*operation, accounts::AccountStore{}));
    return start_account_request(kind, std::move(*operation), handle);
}

StartOutcome OperationExecutor::start_account_request(std::uint8_t kind, A operation, OperationHandle handle)
{
    const auto* test = std::get_if<A::Test>(&operation.value);
    if (test != nullptr) {
        set_aside_finished_account_check();
        if (account_check_)
            return StartOutcome::failed("an account connection check is already running");
        // One check at a time: the slot is taken from now on.
        account_check_ = AccountCheck{handle, std::nullopt, test->id};
    }
    using Finish = std::function<void(OperationExecutor&)>;
    worker_->post([root = services_.accounts_root, kind, operation = std::move(operation), handle]() -> Finish {
        const auto refused = [handle](std::string text) -> Finish {
            return [handle, text = std::move(text)](OperationExecutor& executor) {
                executor.refuse_account_request(handle, text);
            };
        };
        const auto store = load_store(root);
        if (auto why = refusal_over(operation, store.load_error()))
            return refused(std::move(*why));
        if (const auto* test = std::get_if<A::Test>(&operation.value)) {
            const auto* account = store.get(test->id);
            if (!account)
                return refused("account no longer exists");
            auto entry = open_vault(root).get(test->id);
            if (!entry || entry->secret.empty())
                return refused("this account has no saved credential; sign in again first");
            return [handle, account = *account,
                    secret = std::make_shared<vesk::SecretString>(std::move(entry->secret))](OperationExecutor& executor) {
                executor.begin_connection_check(handle, account, std::move(*secret));
            };
        }
        if (const auto* remove = std::get_if<A::Remove>(&operation.value)) {
            const auto* account = store.get(remove->id);
            if (!account)
                return refused("account no longer exists");
            auto account_kind = accounts::kind_of_type_id(account->type_id);
            if (!account_kind)
                return refused("unsupported account type");
            // One journalled change, decided again on the files under their
            // lock: the credential, the record and the sync status go
            // together or not at all. Once begun it is made, whatever the
            // caller does; its outcome waits for the caller.
            const std::string title = account->display_name.empty() ? remove->id : account->display_name;
            auto removed = root ? accounts::remove_account_in(*root, *account_kind, remove->id)
                                : accounts::remove_account(*account_kind, remove->id);
            return [removed = std::move(removed), title, handle](OperationExecutor& executor) {
                if (!removed) {
                    executor.keep_for_later(handle, vesk_ui::PollOutcome::failed(
                                                        handle, std::string(account_change_failure_code),
                                                        removed.error().text));
                    return;
                }
                executor.host_.reload_accounts();
                executor.host_.mark_structure_dirty();
                executor.host_.rebuild();
                executor.keep_for_later(
                    handle, vesk_ui::PollOutcome::completed(handle, fmt::format("Removed the account {}.", title)));
            };
        }
        // A form for an account that is gone would open nothing.
        if (auto id = named_account(operation); id && store.get(*id) == nullptr)
            return refused("account no longer exists");
        return [kind, operation, message = account_request_message(operation, store), handle](OperationExecutor& executor) {
            auto published = executor.publish_account_command(kind, operation);
            if (!published)
                executor.refuse_account_request(handle, published.error());
            else
                executor.keep_for_later(handle, vesk_ui::PollOutcome::completed(handle, message));
        };
    });
    return StartOutcome::started();
}

void OperationExecutor::begin_connection_check(OperationHandle handle, accounts::Account account,
                                               vesk::SecretString secret)
{
    // Its caller may have cancelled while the account was read.
    if (!account_check_ || account_check_->handle != handle || account_check_->check)
        return;
    // Its end wakes the loop, which hands its result over.
    account_check_->check = account_probe::PendingCheck::start(services_.account_probe, std::move(account),
                                                               std::move(secret), std::chrono::steady_clock::now(),
                                                               wake_);
}

void OperationExecutor::refuse_account_request(OperationHandle handle, std::string text)
{
    if (account_check_ && account_check_->handle == handle) {
        // A check refused before it began frees its slot; one its caller
        // cancelled meanwhile has been answered already.
        if (account_check_->check)
            return;
        account_check_.reset();
    } else if (std::ranges::any_of(unpolled_, [&](const UnpolledOutcome& kept) { return kept.handle == handle; })) {
        return;
    }
    keep_for_later(handle, vesk_ui::PollOutcome::failed(handle, std::string(account_request_failure_code),
                                                        std::move(text)));
}

const OperationExecutor::ApplicationRoute* OperationExecutor::application_route(std::string_view action_id,
                                                                                std::uint8_t kind)
{
    using E = OperationExecutor;
    static constexpr ApplicationRoute routes[] = {
        {actions::account_operation_id, std::nullopt, &E::start_account_operation, &E::invoke_account_operation},
        {actions::agent_provider_operation_id, std::nullopt, &E::start_provider_operation,
         &E::invoke_provider_operation},
        // An update operation of another kind is device-local (or refused).
        {actions::update_operation_id, actions::operation_kind::interface, &E::start_rollback_review,
         &E::invoke_rollback_review},
        {actions::open_pane_action_id, actions::operation_kind::interface, &E::start_open_pane, &E::invoke_open_pane},
    };
    for (const auto& route : routes)
        if (route.action_id == action_id)
            return !route.only_kind || *route.only_kind == kind ? &route : nullptr;
    return nullptr;
}

InvokeResult OperationExecutor::invoke(std::uint8_t kind, std::string_view action_id, std::string_view payload)
{
    if (const auto* route = application_route(action_id, kind))
        return (this->*route->invoke)(kind, payload);
    return false;
}

StartOutcome OperationExecutor::start_rollback_review(std::uint8_t kind, std::string_view payload, OperationHandle)
{
    auto answer = invoke_rollback_review(kind, payload);
    if (!answer)
        return StartOutcome::failed(std::move(answer.error()));
    return completed_with("Opened the rollback confirmation in Updates; nothing is rolled back until you confirm it.");
}

InvokeResult OperationExecutor::invoke_rollback_review(std::uint8_t, std::string_view payload)
{
    auto operation = vesk::json::decode<actions::UpdateOperation>(payload);
    if (!operation)
        return refuse(operation.error().text);
    if (!std::holds_alternative<actions::UpdateOperation::ReviewRollback>(operation->value))
        return refuse("operation kind does not match update operation");
    host_.select_pane(sections::updates);
    // The pane opens its rollback confirmation when the review reaches it
    // as a command. No status goes with it: the review ends here. A
    // command already waiting for a pane is left as it is.
    if (cells_.device_local_command.get().tag() == DeviceLocalCommand::Tag::None)
        (void)cells_.device_local_command.publish(DeviceLocalCommand{*operation});
    return true;
}

StartOutcome OperationExecutor::start_open_pane(std::uint8_t kind, std::string_view payload, OperationHandle)
{
    auto answer = invoke_open_pane(kind, payload);
    if (!answer)
        return StartOutcome::failed(std::move(answer.error()));
    // Opening a pane says which one it opened, as every completed operation
    // says what it did.
    auto slug = vesk::json::decode<std::string>(payload);
    auto section = slug ? PaneId::from_slug(*slug) : std::nullopt;
    return completed_with(section ? fmt::format("Opened {}.", section->title()) : std::string("Opened the pane."));
}

InvokeResult OperationExecutor::invoke_open_pane(std::uint8_t, std::string_view payload)
{
    auto slug = vesk::json::decode<std::string>(payload);
    if (!slug)
        return refuse(slug.error().text);
    auto section = PaneId::from_slug(*slug);
    if (!section)
        return refuse("Settings pane is no longer available");
    // Opening the pane already on screen reads it again.
    host_.open_pane(*section);
    return true;
}

InvokeResult OperationExecutor::invoke_account_operation(std::uint8_t kind, std::string_view payload)
{
    auto operation = vesk::json::decode<A>(payload);
    if (!operation)
        return refuse(operation.error().text);
    host_.select_pane(sections::external_accounts);
    // Answered at once, from the accounts as the window last read them.
    if (!closes_a_form(*operation)) {
        const auto& read = *services_.accounts;
        const auto last = read.get();
        if (!read.loaded())
            return refuse("Settings is still reading your accounts; nothing was opened, so try again");
        if (auto refused = refusal_over(*operation, last.unread))
            return refuse(std::move(*refused));
    }
    return publish_account_command(kind, *operation);
}

InvokeResult OperationExecutor::publish_account_command(std::uint8_t kind, const A& operation)
{
    auto command = account_command(kind, operation);
    if (!command)
        return refuse(std::move(command.error()));
    if (!cells_.accounts_command.publish(std::move(*command)).published)
        return refuse("Settings could not hand the request to the External Accounts pane; try again");
    return true;
}

StartOutcome OperationExecutor::start_provider_operation(std::uint8_t kind, std::string_view payload,
                                                         OperationHandle handle)
{
    auto operation = vesk::json::decode<actions::AgentProviderOperation>(payload);
    if (!operation || kind != actions::operation_kind::effect)
        return from_invoke(invoke_provider_operation(kind, payload));
    // The file's lock may be held by another program: the change is made on
    // the worker, and its caller hears how it ended when it polls.
    worker_->post([operation = std::move(*operation), config_file = services_.provider_config_file,
                   vault_dir = services_.provider_vault_dir, handle]() -> std::function<void(OperationExecutor&)> {
        auto done = change_providers(operation, config_file, vault_dir);
        return [done = std::move(done), handle](OperationExecutor& executor) {
            if (!done) {
                executor.keep_for_later(handle, vesk_ui::PollOutcome::failed(
                                                    handle, std::string(provider_change_failure_code), done.error().text));
                return;
            }
            executor.host_.select_pane(sections::agent_models);
            executor.keep_for_later(handle, vesk_ui::PollOutcome::completed(handle, *done));
        };
    });
    return StartOutcome::started();
}

InvokeResult OperationExecutor::invoke_provider_operation(std::uint8_t kind, std::string_view payload)
{
    if (kind != actions::operation_kind::effect)
        return refuse("provider configuration requires an effect operation");
    auto operation = vesk::json::decode<actions::AgentProviderOperation>(payload);
    if (!operation)
        return refuse(operation.error().text);
    // A change waits for the file's lock, which the window never does: on
    // the interface thread it is started, and its outcome polled.
    if (vesk::on_interface_thread())
        return refuse("a provider change is started through the action host and its outcome polled; nothing was "
                      "changed");
    auto done = change_providers(*operation, services_.provider_config_file, services_.provider_vault_dir);
    if (!done)
        return refuse(std::move(done.error().text));
    host_.select_pane(sections::agent_models);
    return true;
}

} // namespace settings::executor
