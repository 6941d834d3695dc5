// The users section as every part of the application reads it (see
// section_row.hpp).

#include "section_row.hpp"

#include "actions/operation_encoding.hpp"
#include "vesk_ui/widgets/icon.hpp"

namespace settings::registry {

namespace users_words {
using namespace std::string_view_literals;
constexpr std::array keywords{
    "accounts"sv, "people"sv, "administrator"sv, "admin"sv, "login"sv, "roles"sv, "password"sv, "user name"sv,
    "username"sv, "full name"sv, "add user"sv, "automatic login"sv, "account type"sv, "remove user"sv};
// The labels of the pane's controls and rows, as the pane shows them.
constexpr std::array labels{
    "add login account"sv, "login accounts"sv, "signing protection"sv, "your vesk identities"sv};
} // namespace users_words

constexpr SectionRow users_row{
    .slug = "users",
    .title = "Users",
    .subtitle = "Accounts on this device and their roles",
    .icon = vesk_ui::icon::Users,
    .group = SectionGroup::system,
    .keywords = users_words::keywords,
    .labels = users_words::labels,
    .operations = {actions::user_operation_id},
    .item_prefixes = {"settings.user:"},
};

} // namespace settings::registry
