// The permissions section as every part of the application reads it (see
// section_row.hpp).

#include "section_row.hpp"

#include "vesk_ui/widgets/icon.hpp"

namespace settings::registry {

namespace permissions_words {
using namespace std::string_view_literals;
constexpr std::array keywords{
    "roles"sv, "access"sv, "sandbox"sv, "grants"sv, "file access"sv, "collaboration"sv, "security"sv, "privacy"sv,
    "encryption"sv, "secure boot"sv, "firewall"sv, "camera"sv, "microphone"sv, "disk encryption"sv,
    "microphone mute"sv};
// The labels of the pane's controls and rows, as the pane shows them.
constexpr std::array labels{
    "active privacy use"sv, "device security"sv, "no workspace access grants"sv, "privacy hardware"sv,
    "this device"sv, "where enforcement happens"sv, "workspace access status unavailable"sv};
} // namespace permissions_words

constexpr SectionRow permissions_row{
    .slug = "permissions",
    .title = "Device Privacy & Security",
    .subtitle = "This device's privacy and security; workspace access is managed per workspace",
    .icon = vesk_ui::icon::ShieldLock,
    .group = SectionGroup::accounts_permissions,
    .keywords = permissions_words::keywords,
    .labels = permissions_words::labels,
};

} // namespace settings::registry
