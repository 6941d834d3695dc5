#pragma once

// The Online accounts, Device mesh and Agent models panes as the application
// builds them today.
// FIXME: the External Accounts pane's own work (account forms, the
// connection probe: `with_probe`), the Devices & Sync pane (workspaces,
// roles, performing its commands) and the Agent Models pane (providers,
// local models) replace these placeholders.

#include "panes/placeholder_pane.hpp"

namespace settings::panes {

class AccountsPane final : public PlaceholderPane {
public:
    static AccountsPane new_pane(ServicesRef services);
    AccountsPane with_command_cell(AccountsCommandCell cell) &&;
    const std::optional<AccountsCommandCell>& accounts_command_cell() const { return command_; }
    std::string_view type_name() const override { return "AccountsPane"; }

private:
    using PlaceholderPane::PlaceholderPane;
    std::optional<AccountsCommandCell> command_;
};

} // namespace settings::panes
