#pragma once

// The Storage, Printers, Users and External Accounts sections as the
// catalogue offers them: typed operations of "settings.storage-operation",
// "settings.printer-operation", "settings.user-operation" and
// "settings.account-operation", with one item per printer queue, print job,
// local user and online account.
//
// Calls the catalogue makes, one per section, each built afresh per request
// (the section resource without its leading "open" action):
//   section_actions::personal::storage_section()
//   section_actions::personal::printers_section(printing)
//       printing: the service layer's printing module
//   section_actions::personal::users_section(users)
//       users: the Users pane's list of local accounts
//   section_actions::personal::external_accounts_section(accounts)
//       accounts: the application's copy of the account summaries

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "actions/operation_encoding.hpp"
#include "base/result.hpp"
#include "os_actions/printing.hpp"
#include "vesk_actions/binding.hpp"
#include "vesk_actions/resource.hpp"

namespace accounts {
struct Account;
}

namespace settings::section_actions::personal {

// One local login account as the Users pane lists it.
struct LocalUser {
    std::string username;
    std::string full_name; // the user name when the account has no full name
    bool admin = false;
    bool current = false; // the user that runs the application
    bool autologin = false;
    // Automatic login is offered only where its state could be read.
    bool autologin_known = true;
};

// Whether a print job in its state can still be cancelled (it has not
// ended), and whether it can be sent again (it stopped, was cancelled or
// failed). The catalogue and the Printers pane offer the same.
bool print_job_cancellable(const os_actions::printing::PrintJob& job);
bool print_job_retryable(const os_actions::printing::PrintJob& job);

// An effect action of "settings.printer-operation" with the contract of
// `tags`; none when it cannot be built.
std::optional<vesk_actions::ActionSpec> printer_operation_spec(std::string_view verb, std::string_view label,
                                                               const actions::PrinterOperation& operation,
                                                               std::initializer_list<std::string_view> tags);

// An action of "settings.account-operation" of the given kind; the connection
// test carries the contract "device-local", "accounts", "network-probe", the
// others none. None when it cannot be built.
std::optional<vesk_actions::ActionSpec> account_operation_spec(std::string_view verb, std::string_view label,
                                                               vesk_actions::OperationKind kind,
                                                               const actions::AccountOperation& operation);

// The External Accounts pane's binding of one account button: the action put
// into a resource of that id and title (kind "settings.external-account"),
// destructive when asked; none when it cannot be built.
std::optional<vesk_actions::ActionBinding> external_account_binding(std::string_view resource_id,
                                                                    std::string_view title, std::string_view verb,
                                                                    std::string_view label,
                                                                    vesk_actions::OperationKind kind,
                                                                    const actions::AccountOperation& operation,
                                                                    bool destructive);

// What was read of the printing system: the lists of the last read that
// gave them, why the latest read failed, if it did, and whether that read
// was taken for this query (else the lists are from before, and say so).
struct PrintersReading {
    std::vector<os_actions::printing::PrintQueue> queues;
    std::vector<os_actions::printing::PrintJob> jobs;
    // Why the lists could not be read, as a whole sentence.
    std::optional<std::string> problem;
    bool current = true;
};

// What could not be done when the printing system fails for a reason of
// its own (not absent, silent or behind a bus that is down).
inline constexpr std::string_view printers_unread = "The printers could not be read";
inline constexpr std::string_view jobs_unread = "The print jobs could not be read";

// The status item a section shows while its service is read, or when it
// could not be.
inline constexpr std::string_view printers_status_id = "settings.printers-status";
inline constexpr std::string_view reading_printers = "Reading printers\u2026";
inline constexpr std::string_view users_status_id = "settings.users-status";
inline constexpr std::string_view reading_users = "Reading the account list\u2026";
inline constexpr std::string_view accounts_status_id = "settings.accounts-status";
// What a request to add or change an account over a store that did not read
// is refused with, and what the catalogue says instead of offering it.
std::string accounts_unread_text(std::string_view why);
// The item that says how many accounts the list stopped short of.
inline constexpr std::string_view users_left_out_id = "settings.users-left-out";

// The login accounts listed, and how many more there are past the list's
// bound.
struct ListedUsers {
    std::vector<LocalUser> users;
    std::size_t left_out = 0;
};

// The login accounts as read for one query: none when no reading came in
// time; a failure is the sentence that says why they cannot be read.
using UsersReading = std::optional<vesk::Result<ListedUsers>>;

vesk_actions::Resource storage_section();
vesk_actions::Resource printers_section(os_actions::printing::Printing& printing);
// The same from the service layer's answers: a failed list gives no children.
vesk_actions::Resource printers_section_from(const vesk::Result<std::vector<os_actions::printing::PrintQueue>>& queues,
                                             const vesk::Result<std::vector<os_actions::printing::PrintJob>>& jobs);
// The same from the last reading; none is a first reading still out.
vesk_actions::Resource printers_section_read(const std::optional<PrintersReading>& reading);
// `left_out` accounts past the list's bound are said in an item of their
// own, so a caller knows the list is not the whole machine.
vesk_actions::Resource users_section(const std::vector<LocalUser>& users, std::size_t left_out = 0);
// The same from a reading: without one, no user and a status item that says
// the list is being read or why it cannot be.
vesk_actions::Resource users_section_read(const UsersReading& reading);
// `unread`: why the account store did not read. Then no account can be
// added or changed, so none is offered, and a status item says why.
vesk_actions::Resource external_accounts_section(const std::vector<accounts::Account>& accounts,
                                                 const std::optional<std::string>& unread = std::nullopt);

} // namespace settings::section_actions::personal
