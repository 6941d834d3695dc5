/*
 * Connects the accounts model to the widget tree. Each sync hands the form, the command cell and
 * the probe to the model, then synchronises the child view; the model's rebuild flag later makes
 * that view stale, and build_view makes a new one from the model.
 */
#include "panes/accounts/accounts_pane.hpp"

#include "account_probe/account_probe.hpp"
#include "panes/accounts/accounts_view.hpp"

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

// A null probe leaves the NetworkProbe from the constructor in place.
AccountsPane AccountsPane::with_probe(std::shared_ptr<account_probe::AccountProbe> probe) &&
{
    if (probe)
        probe_ = std::move(probe);
    return std::move(*this);
}

void AccountsPane::sync(vesk_ui::SyncContext& context, const vesk_ui::FrameInfo& frame)
{
    (void)collect_control_input();
    model_->sync(form_, commands_, probe_);
    sync_child(context, frame);
}

bool AccountsPane::take_structure_dirty()
{
    if (model_->take_rebuild()) {
        mark_view_stale();
        return true;
    }
    bool dirty = false;
    // The child is asked before the || so that its flag is taken even when dirty is already true;
    // the other order would leave later flags set.
    for (vesk_ui::Widget* child : children_mut())
        dirty = child->take_structure_dirty() || dirty;
    return dirty;
}

bool AccountsPane::needs_idle_sync() const
{
    // Keeps the synchronisations coming while a check runs, so its result
    // is taken without user input.
    if (model_->account_check_pending() || model_->credential_check_pending() || model_->row_check_pending())
        return true;
    for (const vesk_ui::Widget* child : children())
        if (child->needs_idle_sync())
            return true;
    return false;
}

vesk_ui::WidgetBox AccountsPane::build_view() { return accounts_pane::build_accounts_view(*model_); }

} // namespace settings::panes
