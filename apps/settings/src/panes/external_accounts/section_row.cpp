// The external_accounts section as every part of the application reads it (see
// section_row.hpp).

#include "section_row.hpp"

#include "vesk_ui/widgets/icon.hpp"

namespace settings::registry {

namespace external_accounts_words {
using namespace std::string_view_literals;
constexpr std::array keywords{
    "email"sv, "mail"sv, "imap"sv, "smtp"sv, "calendar"sv, "caldav"sv, "webdav"sv, "nextcloud"sv, "sync"sv, "cloud"sv,
    "password"sv, "app password"sv, "add account"sv, "email address"sv, "display name"sv, "server url"sv,
    "username"sv, "save account"sv, "replace saved password"sv, "update credential"sv, "contacts"sv};
// The labels of the pane's controls and rows, as the pane shows them.
constexpr std::array labels{
    "account"sv, "accounts on this device"sv, "credential"sv, "remove account?"sv};
} // namespace external_accounts_words

constexpr SectionRow external_accounts_row{
    .slug = "external_accounts",
    .title = "External Accounts",
    .subtitle = "Accounts shared with compatible installed apps",
    .icon = vesk_ui::icon::Devices,
    .group = SectionGroup::accounts_permissions,
    .keywords = external_accounts_words::keywords,
    .labels = external_accounts_words::labels,
    .item_prefixes = {"settings.account:"},
    .catalogue_kind = "settings.accounts",
};

} // namespace settings::registry
