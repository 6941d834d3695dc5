#pragma once

#include "panes/shared/form_controls.hpp"
#include "panes/users/users_model.hpp"
#include "vesk_ui/widget.hpp"

namespace settings::panes::users {

// The pane's whole content, built afresh from the model.
vesk_ui::WidgetBox build_users_view(const UsersModel& model, FormControls& controls);

} // namespace settings::panes::users
