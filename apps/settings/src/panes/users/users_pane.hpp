#pragma once

// The Users section's pane: the device-local frame around the accounts
// model and its view. Built afresh each time the section is selected:
//
//     UsersPane::new_pane(services).with_command_cell(commands).with_status_cell(status)

#include <memory>

#include "panes/shared/device_local_frame.hpp"
#include "panes/users/users_model.hpp"
#include "panes/users/users_view.hpp"

namespace os_actions {
struct Services;
}

namespace settings::panes {

using ServicesRef = const os_actions::Services*;

class UsersPane final : public FramedPane<UsersPane> {
public:
    // Accounts from the system root and USER of the environment, changes
    // through the services' user module, identities from the identity
    // directory of the environment.
    static UsersPane new_pane(ServicesRef services);
    static UsersPane over(users::UsersSources sources);

    UsersPane(UsersPane&&) noexcept = default;
    UsersPane& operator=(UsersPane&&) = delete;

    void sync(vesk_ui::SyncContext& context, const vesk_ui::FrameInfo& frame) override;
    std::string_view type_name() const override { return "UsersPane"; }

    const users::UsersModel& model() const { return *model_; }

protected:
    vesk_ui::WidgetBox build_view() override;
    bool take_rebuild() override { return model_->take_rebuild(); }

private:
    explicit UsersPane(users::UsersSources sources);

    std::unique_ptr<users::UsersModel> model_;
    users::AccountListPlace list_place_{0.0};
    std::uint64_t faults_pointed_ = 0;
    users::FormWishes wishes_;
    bool wake_given_ = false;
};

} // namespace settings::panes
