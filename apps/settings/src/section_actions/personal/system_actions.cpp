/*
 * Turns storage operations, printing state, local accounts and online accounts into resource trees
 * that carry typed, ready-encoded actions. Each section builder starts from the bare section
 * resource, adds section-wide actions where there are any, then appends one child per item through
 * the small resource functions. An action that cannot be encoded is left out, so the rest of the
 * section still appears. The builders keep no state between calls: what they show comes from their
 * arguments, or from the printing object asked during the call. Where a reading is missing, stale
 * or failed, a status child is added to say so.
 */
#include "section_actions/personal/system_actions.hpp"

#include <string>
#include <utility>

#include <fmt/format.h>

#include "accounts/account_store.hpp"

#include "section_actions/personal/personal_common.hpp"

namespace settings::section_actions::personal {

namespace {

using actions::AccountOperation;
using actions::PrinterOperation;
using actions::StorageOperation;
using actions::UserOperation;
using vesk_actions::OperationKind;
using vesk_actions::Resource;

// The raw queue name goes into the resource id and into each operation, while the shown name is
// only the title. A change to how queues are displayed therefore does not alter what an action
// addresses.
Resource queue_resource(const os_actions::printing::PrintQueue& queue)
{
    Resource resource = Resource::new_owned("settings.printer:" + queue.name,
                                            os_actions::printing::shown_name(queue), "settings.printer");
    const auto tags = {std::string_view("device-local"), std::string_view("printers"), std::string_view("live-queue")};
    // The queue that is already the default gets no "set-default", so a caller must not expect
    // that verb on each queue.
    if (!queue.is_default)
        add_action(resource, printer_operation_spec("set-default", "Set as default printer",
                                                    PrinterOperation::SetDefault{queue.name}, tags));
    // A paused queue is the one the Printers pane offers to resume.
    if (queue.state == os_actions::printing::QueueState::Paused)
        add_action(resource, printer_operation_spec("enable", "Enable printer",
                                                    PrinterOperation::SetEnabled{queue.name, true}, tags));
    else
        add_action(resource, printer_operation_spec("pause", "Pause printer",
                                                    PrinterOperation::SetEnabled{queue.name, false}, tags));
    // add_action is not used here because the destructive mark has to be put on the spec itself,
    // and that is possible only once the optional is known to hold one.
    if (auto remove = printer_operation_spec("remove", "Remove printer", PrinterOperation::Remove{queue.name}, tags))
        resource.actions.push_back(std::move(*remove).destructive());
    return resource;
}

} // namespace

// A job whose state is unknown counts as cancellable, so it can still be got rid of. A stopped job
// passes both this test and print_job_retryable and is offered both actions.
bool print_job_cancellable(const os_actions::printing::PrintJob& job)
{
    using os_actions::printing::JobState;
    return !job.state || job.state == JobState::Waiting || job.state == JobState::Held ||
           job.state == JobState::Printing || job.state == JobState::Stopped;
}

bool print_job_retryable(const os_actions::printing::PrintJob& job)
{
    using os_actions::printing::JobState;
    // An empty state compares unequal to each of these values, so a job of unknown state is never
    // offered for retry.
    return job.state == JobState::Stopped || job.state == JobState::Canceled || job.state == JobState::Failed;
}

namespace {

// The job id serves as the title too. Which actions appear rests wholly on the two predicates
// above: a waiting job gets only "cancel", a failed one only "retry", a stopped one both.
Resource job_resource(const os_actions::printing::PrintJob& job)
{
    Resource resource = Resource::new_owned("settings.print-job:" + job.id, job.id, "settings.print-job");
    const auto tags = {std::string_view("device-local"), std::string_view("printers"), std::string_view("live-job")};
    if (print_job_cancellable(job))
        add_action(resource,
                   printer_operation_spec("cancel", "Cancel print job", PrinterOperation::CancelJob{job.id}, tags));
    if (print_job_retryable(job))
        add_action(resource, printer_operation_spec("retry", "Retry print job", PrinterOperation::RetryJob{job.id}, tags));
    return resource;
}

// Builds one account's actions. The two switches take an optional argument and encode their
// operation when the action is resolved; the two removals carry a fixed operation encoded here.
Resource user_resource(const LocalUser& user)
{
    Resource resource = Resource::new_owned("settings.user:" + user.username,
                                            user.full_name.empty() ? user.username : user.full_name, "settings.user");
    const auto tags = {std::string_view("device-local"), std::string_view("users"), std::string_view("live-account")};
    // The labels name the way the listing would turn them; a caller that
    // names the way it means gets "already …" when another program got there
    // first. Without it the account is turned the other way from what it
    // holds when the change is made.
    resource.actions.push_back(param_spec<UserOperation>(
        "set-admin", user.admin ? "Make standard user" : "Make administrator", actions::switch_description,
        {actions::switch_param("Administrator").optional()},
        [name = user.username](const vesk_actions::ActionArgs& args) {
            // The optional boolean is handed on as it is, not through flag_arg, which would turn a
            // missing value into false. For user "ana", a call without a value gives
            // SetAdmin{"ana", none}, whereas false would ask for a standard account. The name is
            // captured by copy, so the resolver does not depend on the user reference still being
            // valid when it runs.
            return UserOperation(UserOperation::SetAdmin{name, args.boolean("value")});
        },
        tags));
    // When the state could not be read the action is missing altogether, since its label would
    // have to claim a state nobody knows.
    if (user.autologin_known)
        resource.actions.push_back(param_spec<UserOperation>(
            "set-autologin", user.autologin ? "Disable automatic login" : "Enable automatic login",
            actions::switch_description, {actions::switch_param("Automatic login").optional()},
            [name = user.username](const vesk_actions::ActionArgs& args) {
                return UserOperation(UserOperation::SetAutologin{name, args.boolean("value")});
            },
            tags));
    // Removing an account deletes it (and, with its files, the home
    // folder): the host must ask before either.
    if (auto keep = unit_spec("remove-keep-files", "Remove account, keep files",
                              UserOperation(UserOperation::Remove{user.username, false}), tags))
        resource.actions.push_back(std::move(*keep).destructive());
    // The flag is the sole difference between the two removals: true takes the files as well. They
    // have separate verbs, so neither is reached by leaving out an argument.
    if (auto files = unit_spec("remove-files", "Remove account and files",
                               UserOperation(UserOperation::Remove{user.username, true}), tags))
        resource.actions.push_back(std::move(*files).destructive());
    return resource;
}

// Opening, editing and signing in again are of the Interface kind, while testing and removing are
// effects. The account id is the target in each of them; the display name is only a title, with
// the id standing in when it is empty.
Resource account_resource(const accounts::Account& account)
{
    Resource resource = Resource::new_owned("settings.account:" + account.id,
                                            account.display_name.empty() ? account.id : account.display_name,
                                            "settings.external-account");
    add_action(resource, account_operation_spec("open", "Open account", OperationKind::Interface,
                                                AccountOperation::Open{account.id}));
    add_action(resource, account_operation_spec("edit", "Edit account details", OperationKind::Interface,
                                                AccountOperation::Edit{account.id}));
    add_action(resource, account_operation_spec("reauthenticate", "Sign in again", OperationKind::Interface,
                                                AccountOperation::Reauthenticate{account.id}));
    // Only the label depends on the account type. The verb and the operation are the same for
    // both, so callers need not know the type.
    add_action(resource, account_operation_spec(
                             "test", account.type_id == "email" ? "Verify sign-in" : "Check server reachability",
                             OperationKind::Effect, AccountOperation::Test{account.id}));
    if (auto remove = account_operation_spec("remove", "Remove from this device", OperationKind::Effect,
                                             AccountOperation::Remove{account.id}))
        resource.actions.push_back(std::move(*remove).destructive());
    return resource;
}

} // namespace

std::optional<vesk_actions::ActionSpec> printer_operation_spec(std::string_view verb, std::string_view label,
                                                               const PrinterOperation& operation,
                                                               std::initializer_list<std::string_view> tags)
{
    return unit_spec(verb, label, operation, tags);
}

std::optional<vesk_actions::ActionSpec> account_operation_spec(std::string_view verb, std::string_view label,
                                                               OperationKind kind, const AccountOperation& operation)
{
    // The helper takes the kind as a plain byte, hence the cast. It attaches no contract, which
    // leaves that decision to the next step.
    auto spec = bare_unit_spec(verb, label, operation, static_cast<std::uint8_t>(kind));
    // The contract is chosen by the operation held, not by the verb, so a test offered under
    // another verb would carry it too. The check of spec comes first because an empty one cannot
    // be moved from.
    if (spec && std::holds_alternative<AccountOperation::Test>(operation.value))
        spec = std::move(*spec).with_contract(actions::operation_contract({"device-local", "accounts", "network-probe"}));
    return spec;
}

// Wraps a single action in a throwaway resource so that a pane button is bound through the same
// spec builder as the catalogue's items. The order matters: the destructive mark is set before the
// spec is moved into the resource, and the binding looks the action up there by its verb.
std::optional<vesk_actions::ActionBinding> external_account_binding(std::string_view resource_id,
                                                                    std::string_view title, std::string_view verb,
                                                                    std::string_view label, OperationKind kind,
                                                                    const AccountOperation& operation, bool destructive)
{
    auto spec = account_operation_spec(verb, label, kind, operation);
    if (!spec)
        return std::nullopt;
    if (destructive)
        spec = std::move(*spec).destructive();
    Resource resource(resource_id, "settings.external-account", title);
    resource.actions.push_back(std::move(*spec));
    return bind_unit_action(resource, verb);
}

Resource storage_section()
{
    Resource section = section_resource_of(sections::storage);
    struct Row {
        std::string_view verb;
        std::string_view label;
        StorageOperation operation;
        bool destructive;
    };
    // The table order is the order in which the actions are offered. The two rows that delete or
    // free data are marked destructive; the two that open another program are not.
    const Row rows[] = {
        {"cleanup-caches", "Clean application caches", StorageOperation::CleanupCaches{}, true},
        {"free-synced-files", "Free downloaded synced files", StorageOperation::FreeSyncedFiles{}, true},
        {"open-disks", "Open Disks", StorageOperation::OpenDisks{}, false},
        {"open-backups", "Open Backups", StorageOperation::OpenBackups{}, false},
    };
    for (const auto& row : rows) {
        auto spec = unit_spec(row.verb, row.label, row.operation, {"device-local", "storage"});
        // The mark is applied only to a spec that exists; an empty one passes on to add_action,
        // which ignores it.
        if (spec && row.destructive)
            spec = std::move(*spec).destructive();
        add_action(section, std::move(spec));
    }
    return section;
}

namespace {

// Refresh and discover are part of the base, so they stay on offer while the printers are still
// being read and after a read has failed.
Resource printers_section_base()
{
    Resource section = section_resource_of(sections::printers);
    add_action(section, printer_operation_spec("refresh", "Refresh printers", PrinterOperation::Refresh{},
                                               {"device-local", "printers"}));
    add_action(section, printer_operation_spec("discover", "Find network printers", PrinterOperation::Discover{},
                                               {"device-local", "printers"}));
    return section;
}

void add_printers_status(Resource& section, std::string title)
{
    section.children.push_back(
        Resource::new_owned(std::string(printers_status_id), std::move(title), vesk_actions::status_kind));
}

} // namespace

// The two results are judged separately: if the jobs fail but the queues were read, the queues are
// still listed. The failure itself is not reported here; printers_section_read is the variant that
// adds a status.
Resource printers_section_from(const vesk::Result<std::vector<os_actions::printing::PrintQueue>>& queues,
                               const vesk::Result<std::vector<os_actions::printing::PrintJob>>& jobs)
{
    Resource section = printers_section_base();
    if (queues)
        for (const auto& queue : *queues)
            section.children.push_back(queue_resource(queue));
    if (jobs)
        for (const auto& job : *jobs)
            section.children.push_back(job_resource(job));
    return section;
}

Resource printers_section(os_actions::printing::Printing& printing)
{
    return printers_section_from(printing.queues(), printing.jobs());
}

// Old lists are kept on show while a newer read is out or has failed, with the status placed after
// them. For example, two queues and one job with no problem and current false give four children:
// the three items, then the reading status.
Resource printers_section_read(const std::optional<PrintersReading>& reading)
{
    Resource section = printers_section_base();
    if (!reading) {
        add_printers_status(section, std::string(reading_printers));
        return section;
    }
    for (const auto& queue : reading->queues)
        section.children.push_back(queue_resource(queue));
    for (const auto& job : reading->jobs)
        section.children.push_back(job_resource(job));
    // A problem outranks staleness, so at most one status is added. A current reading without a
    // problem adds none, even when both lists are empty.
    if (reading->problem)
        add_printers_status(section, *reading->problem);
    else if (!reading->current)
        add_printers_status(section, std::string(reading_printers));
    return section;
}

Resource users_section(const std::vector<LocalUser>& users, std::size_t left_out)
{
    Resource section = section_resource_of(sections::users);
    // The user running the application is skipped, so no action here can demote or remove that
    // account. The skipped account is not added to left_out either.
    for (const auto& user : users)
        if (!user.current)
            section.children.push_back(user_resource(user));
    // The wording follows the count: 1 gives "1 more account is not listed here." and 3 gives "3
    // more accounts are not listed here."
    if (left_out > 0)
        section.children.push_back(Resource::new_owned(
            std::string(users_left_out_id),
            fmt::format("{} more {} not listed here.", left_out, left_out == 1 ? "account is" : "accounts are"),
            vesk_actions::status_kind));
    return section;
}

Resource users_section_read(const UsersReading& reading)
{
    // Two layers are tested in turn: whether a reading arrived at all, then whether it succeeded.
    // Only when both hold is there a list to show.
    if (reading && *reading)
        return users_section((*reading)->users, (*reading)->left_out);
    Resource section = section_resource_of(sections::users);
    // A reading that is present at this point must be a failed one, because the success case has
    // already returned. That is what makes asking for its error valid.
    std::string title = reading ? reading->error().text : std::string(reading_users);
    section.children.push_back(
        Resource::new_owned(std::string(users_status_id), std::move(title), vesk_actions::status_kind));
    return section;
}

std::string accounts_unread_text(std::string_view why)
{
    return fmt::format("Your accounts could not be read ({}); accounts.json is left as it is, and accounts cannot be "
                       "added or changed until it reads again.",
                       why);
}

Resource external_accounts_section(const std::vector<accounts::Account>& accounts,
                                   const std::optional<std::string>& unread)
{
    Resource section = section_resource_of(sections::external_accounts);
    // Returning before the add actions and the account children keeps any change from being
    // offered over a store that did not read. Whatever the accounts argument holds is ignored in
    // that case.
    if (unread) {
        section.children.push_back(
            Resource::new_owned(std::string(accounts_status_id), accounts_unread_text(*unread),
                                vesk_actions::status_kind));
        return section;
    }
    struct Row {
        std::string_view kind;
        std::string_view label;
    };
    constexpr Row rows[] = {
        {"mail", "Add email account"},
        {"caldav", "Add calendar account"},
        {"webdav", "Add WebDAV account"},
        {"nextcloud", "Add Nextcloud account"},
    };
    // The row's kind is used twice, in the verb and in the operation: "mail" becomes the verb
    // "add-mail" carrying Add{"mail"}. Changing a kind in the table therefore changes the public
    // verb as well.
    for (const auto& row : rows)
        add_action(section, account_operation_spec("add-" + std::string(row.kind), row.label, OperationKind::Interface,
                                                   AccountOperation::Add{std::string(row.kind)}));
    for (const auto& account : accounts)
        section.children.push_back(account_resource(account));
    return section;
}

} // namespace settings::section_actions::personal
