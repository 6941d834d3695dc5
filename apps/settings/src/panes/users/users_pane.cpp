/*
 * Connects the accounts model to the frame that shows it. The factory gathers the account, service
 * and identity sources the model works from. Each synchronisation collects the keys the controls
 * wrote, lets the model act on them together with the form and cells, and then syncs the child. A
 * build reads the model and turns its fault count and open forms into one-time focus and reveal
 * wishes for the view.
 */
#include "panes/users/users_pane.hpp"

#include "os_actions/services.hpp"
#include "panes/users/users_view.hpp"

namespace settings::panes {

UsersPane::UsersPane(users::UsersSources sources) : model_(std::make_unique<users::UsersModel>(std::move(sources))) {}

UsersPane UsersPane::new_pane(ServicesRef services)
{
    std::shared_ptr<os_actions::users::Users> service = services != nullptr ? services->users : nullptr;
    // The reader shares ownership of the service, so the service lives as long as the sources do;
    // without one, each lookup returns a failure instead of dereferencing null.
    users::UsersSources sources{service, areas::users::LocalUserSources::from_environment(
                                             [service](const std::string& name)
                                                 -> vesk::Result<os_actions::users::AccountState> {
                                                 if (!service)
                                                     return vesk::fail(std::string(users::no_user_service));
                                                 return service->account_state(name);
                                             }),
                                std::nullopt, nullptr};
    if (auto dir = runtime_identity::unix::identity_dir_from_env())
        sources.identity_dir = std::move(*dir);
    return UsersPane(std::move(sources));
}

UsersPane UsersPane::over(users::UsersSources sources) { return UsersPane(std::move(sources)); }

void UsersPane::sync(vesk_ui::SyncContext& context, const vesk_ui::FrameInfo& frame)
{
    // With no wake in the context the flag stays false, so a later synchronisation tries again.
    if (!wake_given_ && context.wake != nullptr) {
        model_->set_wake([wake = *context.wake] { wake.wake(); });
        wake_given_ = true;
    }
    const auto written = collect_control_input();
    model_->sync(form_, cells_, written);
    sync_child(context, frame);
}

vesk_ui::WidgetBox UsersPane::build_view()
{
    // The keyboard goes to the field at fault once per refusal, not in every
    // build after it.
    std::optional<std::string> point_at;
    // When the count goes from 0 to 1, this build points at the field; the next finds 1 on both
    // sides and leaves `point_at` empty.
    if (model_->faults() != faults_pointed_) {
        faults_pointed_ = model_->faults();
        point_at = model_->field_at_fault();
    }
    // A form open now and not at the last build was opened by a press since:
    // it gets its wish to be seen, kept until it closes.
    if (!model_->form_open())
        wishes_.add_form.reset();
    else if (!wishes_.add_form)
        wishes_.add_form = std::make_shared<vesk_ui::RevealRequest>(true);
    // Wishes of closed forms go first, so a form opened again gets a fresh one, while a form still
    // open keeps its own.
    std::erase_if(wishes_.password, [&](const auto& open) { return !model_->changed_password(open.first); });
    for (const auto& user : model_->users())
        if (model_->changed_password(user.username) && !wishes_.password.contains(user.username))
            wishes_.password.emplace(user.username, std::make_shared<vesk_ui::RevealRequest>(true));
    return users::build_users_view(*model_, controls_, list_place_, point_at, wishes_);
}

} // namespace settings::panes
