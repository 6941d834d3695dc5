#pragma once

#include <memory>

#include "panes/shared/form_controls.hpp"
#include "panes/shared/windowed_rows.hpp"
#include "panes/users/users_model.hpp"
#include "vesk_ui/widget.hpp"

namespace settings::panes::users {

// The sentence the accounts card shows until the account files answer.
inline constexpr std::string_view reading_accounts = "Reading the account list\u2026";

// The pane's whole content, built afresh from the model; `placement` is
// where the account rows stood before the rebuild.
vesk_ui::WidgetBox build_users_view(const UsersModel& model, FormControls& controls,
                                    std::shared_ptr<WindowedRows::Placement> placement);

} // namespace settings::panes::users
