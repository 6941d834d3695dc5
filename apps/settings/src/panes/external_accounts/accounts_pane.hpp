#pragma once

// The External Accounts section's pane: the accounts model and its view.
// Built afresh each time the section is selected and joined to the
// application's command cell and shared probe by the pane factory:
//
//     AccountsPane::new_pane().with_command_cell(commands).with_probe(probe)

#include <memory>

#include "account_probe/check_thread.hpp"
#include "operation_status.hpp"
#include "panes/external_accounts/accounts_model.hpp"
#include "panes/shared/device_local_frame.hpp"

namespace settings::panes {

class AccountsPane final : public DeviceLocalFrame {
public:
    // From the account store, the sync statuses and the vault of the
    // configuration root; a private command cell and the program's probe.
    static AccountsPane new_pane();

    AccountsPane(AccountsPane&&) noexcept = default;
    AccountsPane& operator=(AccountsPane&&) = delete;

    AccountsPane with_command_cell(AccountsCommandCell cell) &&;
    AccountsPane with_probe(std::shared_ptr<account_probe::AccountProbe> probe) &&;

    void sync(vesk_ui::SyncContext& context, const vesk_ui::FrameInfo& frame) override;
    vesk_ui::Deadline next_wake_deadline() const override;
    std::string_view type_name() const override { return "AccountsPane"; }

    const accounts_pane::AccountsModel& model() const { return *model_; }
    const AccountsCommandCell& accounts_command_cell() const { return commands_; }
    const std::shared_ptr<account_probe::AccountProbe>& probe() const { return probe_; }

protected:
    vesk_ui::WidgetBox build_view() override;
    bool take_rebuild() override { return model_->take_rebuild(); }

private:
    AccountsPane();

    std::unique_ptr<accounts_pane::AccountsModel> model_;
    AccountsCommandCell commands_{AccountsPaneCommand::none()};
    std::shared_ptr<account_probe::AccountProbe> probe_;
    bool wake_given_ = false;
};

} // namespace settings::panes
