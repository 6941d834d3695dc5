// The devices_sync section as every part of the application reads it (see
// section_row.hpp).

#include "section_row.hpp"

#include "actions/operation_encoding.hpp"
#include "vesk_ui/widgets/icon.hpp"

namespace settings::registry {

namespace devices_sync_words {
using namespace std::string_view_literals;
// The `sv` suffix makes each element a std::string_view, from which std::array deduces its element
// type and length, so a new word needs no size edited. At namespace scope the array has static
// storage, which lets the constant row below refer to it. Both lists are written in lowercase.
constexpr std::array keywords{
    "sync"sv, "continuity"sv, "devices"sv, "server"sv, "host"sv, "remote control"sv, "relay"sv, "copies"sv, "files"sv,
    "clipboard"sv, "file transfer"sv, "realtime sessions"sv, "wi-fi settings"sv, "media handoff"sv,
    "display extension"sv, "notification mirroring"sv, "gamepad"sv, "typed gamepad"sv, "handoff"sv, "privacy"sv};
// The labels of the pane's controls and rows, as the pane shows them.
constexpr std::array labels{
    "access ends permanently"sv, "add a personal device"sv, "allow continuity from this device"sv, "apply name"sv,
    "availability"sv, "continue across devices"sv, "continuity privacy"sv, "current continuity route"sv,
    "current target"sv, "device availability"sv, "device services"sv, "files are not remotely erased"sv,
    "home peer"sv, "home server or nas"sv, "local policy change"sv, "paired home servers"sv,
    "recent continuity activity"sv, "roaming settings & wi-fi"sv, "synced workspaces"sv, "this device"sv,
    "why is access ending?"sv, "workspace and app activity"sv, "workspaces"sv, "your trusted devices"sv};
} // namespace devices_sync_words

// Designated initializers must keep the order in which SectionRow declares its members, so a new
// one goes in its declared place. The operation id is taken from its named constant, not spelled
// out again, so it follows any change made there.
constexpr SectionRow devices_sync_row{
    .slug = "devices_sync",
    .title = "Devices & Sync",
    .subtitle = "Copies, remote access, and server roles",
    .icon = vesk_ui::icon::Devices,
    .group = SectionGroup::devices,
    .keywords = devices_sync_words::keywords,
    .labels = devices_sync_words::labels,
    .operations = {actions::device_mesh_operation_id},
    .item_prefixes = {"settings.device-mesh-workspace:"},
};

} // namespace settings::registry
