#pragma once

#include <cstdint>
#include <string>

#include "panes/external_accounts/accounts_model.hpp"
#include "vesk_ui/widgets/base.hpp"

namespace settings::panes::accounts_pane {

// The account's server URL without "https://" or "http://" and trailing "/".
std::string shown_server(std::string_view url);
// "just now", "5 min ago", "3 h ago", "2 d ago" for a success at `then`.
std::string sync_age(std::int64_t now_unix, std::int64_t then_unix);
// The row's second line by kind ("WebDAV · files.example/dav").
std::string detail_line(const Row& row);
// The row's sync line from its status (none: no application reported one).
std::string sync_line(const accounts::AccountSyncStatus* status, std::int64_t now_unix);

// The whole page, built afresh from the model.
vesk_ui::WidgetBox build_accounts_view(const AccountsModel& model);

} // namespace settings::panes::accounts_pane
