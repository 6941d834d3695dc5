#include "panes/external_accounts/accounts_pane.hpp"

#include <algorithm>

#include "account_probe/account_probe.hpp"
#include "panes/external_accounts/accounts_view.hpp"

namespace settings::panes {

AccountsPane::AccountsPane()
    : model_(std::make_unique<accounts_pane::AccountsModel>()),
      probe_(std::make_shared<account_probe::NetworkProbe>())
{
}

AccountsPane AccountsPane::new_pane() { return AccountsPane(); }

AccountsPane AccountsPane::with_command_cell(AccountsCommandCell cell) &&
{
    commands_ = std::move(cell);
    return std::move(*this);
}

AccountsPane AccountsPane::with_probe(std::shared_ptr<account_probe::AccountProbe> probe) &&
{
    if (probe)
        probe_ = std::move(probe);
    return std::move(*this);
}

void AccountsPane::sync(vesk_ui::SyncContext& context, const vesk_ui::FrameInfo& frame)
{
    // The loop's handle stays the same for the pane's life: each check's
    // thread wakes the loop once its result is in.
    if (!wake_given_ && context.wake != nullptr) {
        model_->set_wake([wake = *context.wake] { wake.wake(); });
        wake_given_ = true;
    }
    (void)collect_control_input();
    model_->sync(form_, commands_, probe_);
    sync_child(context, frame);
}

vesk_ui::Deadline AccountsPane::next_wake_deadline() const
{
    // A check's thread wakes the loop with its result; only a probe that
    // overruns its budget needs the loop to come round by itself, to say
    // the check timed out.
    vesk_ui::Deadline own = model_->next_check_deadline();
    vesk_ui::Deadline inner = DeviceLocalFrame::next_wake_deadline();
    if (own && inner)
        return std::min(*own, *inner);
    return own ? own : inner;
}

vesk_ui::WidgetBox AccountsPane::build_view() { return accounts_pane::build_accounts_view(*model_); }

} // namespace settings::panes
