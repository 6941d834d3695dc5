#pragma once

#include <memory>
#include <map>
#include <optional>
#include <string>

#include "panes/shared/form_controls.hpp"
#include "panes/users/users_model.hpp"
#include "vesk_ui/local_state.hpp"
#include "vesk_ui/reveal.hpp"
#include "vesk_ui/widget.hpp"

namespace settings::panes::users {

// The sentence the accounts card shows until the account files answer.
inline constexpr std::string_view reading_accounts = "Reading the account list\u2026";

// Where the account list was scrolled to, kept by the pane across rebuilds.
using AccountListPlace = vesk_ui::LocalState<double>;
// About the height of an account row with its buttons, and how many rows
// the list shows before it scrolls in its own box.
inline constexpr float account_row_height = 112.0f;
inline constexpr std::size_t account_rows_shown = 5;

// The open forms' wishes to be seen, kept by the pane from the press that
// opened a form until it closes: the form comes into view whole once, its
// first field taking the keyboard then.
struct FormWishes {
    std::shared_ptr<vesk_ui::RevealRequest> add_form;
    // By user name.
    std::map<std::string, std::shared_ptr<vesk_ui::RevealRequest>, std::less<>> password;
};

// The pane's whole content, built afresh from the model; `place` is where
// the account list stood before the rebuild; `point_at` is the field the
// keyboard goes to (a refusal's field at fault, in the first build after
// the refusal).
vesk_ui::WidgetBox build_users_view(const UsersModel& model, FormControls& controls, const AccountListPlace& place,
                                    const std::optional<std::string>& point_at = std::nullopt,
                                    const FormWishes& wishes = {});

} // namespace settings::panes::users
