#include "pane_id.hpp"

#include <algorithm>
#include <string>

#include "actions/operation_encoding.hpp"
#include "base/panic.hpp"
#include "vesk_ui/widgets/icon.hpp"

namespace settings {
namespace {

using namespace std::string_view_literals;
namespace ops = actions;
namespace icon = vesk_ui::icon;

// The sidebar groups, in the order the sidebar shows them.
enum Group : std::uint8_t { connectivity, devices, system, accounts_permissions, maintenance };
constexpr std::array<std::string_view, group_count> groups{
    "Connectivity", "Devices", "System", "Accounts & Permissions", "Maintenance"};

struct SectionRow {
    PaneId id;
    std::string_view slug;
    std::string_view title;
    std::string_view subtitle;
    std::uint8_t icon;
    Group group;
    std::span<const std::string_view> keywords;
    std::array<std::string_view, 2> operations{};
    std::array<std::string_view, 4> item_prefixes{};
    std::string_view catalogue_kind = "settings.section";
};

// Search keywords, all lower case.
constexpr std::array network_keywords{"wifi"sv, "wi-fi"sv, "wired"sv, "ethernet"sv, "vpn"sv, "wireguard"sv, "proxy"sv,
    "internet"sv, "connection"sv, "password"sv, "hotspot"sv, "hotspot name"sv, "hotspot password"sv,
    "airplane mode"sv, "dns"sv, "gateway"sv, "ipv4"sv, "forget"sv, "automatic proxy url"sv, "enterprise"sv,
    "network name"sv};
constexpr std::array bluetooth_keywords{"pair"sv, "pairing"sv, "device"sv, "headphones"sv, "keyboard"sv, "mouse"sv,
    "wireless"sv, "trust this device"sv, "disconnect"sv, "discoverable"sv, "bluetooth"sv};
constexpr std::array devices_sync_keywords{"sync"sv, "continuity"sv, "devices"sv, "server"sv, "host"sv,
    "remote control"sv, "relay"sv, "copies"sv, "files"sv, "clipboard"sv, "file transfer"sv, "realtime sessions"sv,
    "wi-fi settings"sv, "media handoff"sv, "display extension"sv, "notification mirroring"sv, "gamepad"sv,
    "typed gamepad"sv, "handoff"sv, "privacy"sv};
constexpr std::array sound_keywords{"audio"sv, "volume"sv, "mute"sv, "microphone"sv, "mic"sv, "speaker"sv, "output"sv,
    "input"sv, "device"sv, "system sounds"sv, "output device"sv, "input device"sv, "balance"sv, "speaker test"sv,
    "test speakers"sv, "input level"sv, "alert sound"sv, "profile"sv};
constexpr std::array displays_keywords{"monitor"sv, "screen"sv, "resolution"sv, "scale"sv, "brightness"sv,
    "night light"sv, "blue light"sv, "arrangement"sv, "external"sv, "automatic brightness"sv, "colour profile"sv,
    "color profile"sv, "display arrangement"sv, "primary display"sv, "resolution & refresh rate"sv, "refresh rate"sv,
    "rotation"sv, "orientation"sv, "use this display"sv, "mirror"sv, "test staged layout"sv};
constexpr std::array mouse_keyboard_keywords{"pointer"sv, "trackpad"sv, "touchpad"sv, "scroll"sv,
    "natural scrolling"sv, "tap to click"sv, "key repeat"sv, "layout"sv, "cursor"sv, "spell checker"sv, "spelling"sv,
    "autocorrect"sv, "auto-correct"sv, "active input source"sv, "input source"sv, "add a language or layout"sv,
    "compose key"sv, "key repeat speed"sv, "touchpad speed"sv, "mouse speed"sv, "touchpad natural scrolling"sv,
    "mouse natural scrolling"sv, "tap-and-drag"sv, "disable while typing"sv, "touchpad gestures"sv, "left-handed"sv,
    "middle-button emulation"sv, "acceleration"sv, "check spelling while typing"sv,
    "auto-correct obvious misspellings"sv, "tablet"sv};
constexpr std::array keyboard_shortcuts_keywords{"shortcuts"sv, "hotkeys"sv, "keybindings"sv, "keys"sv,
    "combinations"sv, "accelerators"sv, "workspace"sv, "vim navigation"sv, "shortcut"sv};
constexpr std::array printers_keywords{"cups"sv, "print"sv, "queue"sv, "job"sv, "paper"sv, "scanner"sv};
constexpr std::array appearance_keywords{"theme"sv, "dark mode"sv, "light mode"sv, "contrast"sv, "high contrast"sv,
    "reduce motion"sv, "text size"sv, "font"sv, "wallpaper"sv, "color"sv, "active theme"sv, "reduced motion"sv,
    "text scale"sv, "ui scale"sv, "accent colour"sv, "accent color"sv};
constexpr std::array accessibility_keywords{"a11y"sv, "accessibility"sv, "universal access"sv, "screen reader"sv,
    "orca"sv, "on-screen keyboard"sv, "osk"sv, "cursor size"sv, "large cursor"sv, "pointer size"sv, "sticky keys"sv,
    "slow keys"sv, "visual alerts"sv, "high contrast"sv, "reduce motion"sv, "text size"sv, "zoom"sv,
    "application focus highlight"sv, "live captions"sv, "speech engine"sv, "colour filters"sv, "color filters"sv,
    "magnifier"sv};
constexpr std::array notifications_keywords{"notification"sv, "notify"sv, "banner"sv, "alert"sv, "do not disturb"sv,
    "dnd"sv, "focus"sv, "quiet"sv, "sounds"sv, "lock screen"sv, "previews"sv, "badge"sv, "notification sounds"sv,
    "delivery"sv, "verified application"sv};
constexpr std::array default_apps_keywords{"default app"sv, "open with"sv, "file association"sv, "handler"sv,
    "browser"sv, "mail"sv, "pdf"sv};
constexpr std::array storage_keywords{"disk space"sv, "cache"sv, "cleanup"sv, "app data"sv, "synced files"sv,
    "backup"sv, "application caches"sv, "backups"sv, "disks"sv, "safe to free"sv, "free space"sv};
constexpr std::array power_keywords{"battery"sv, "charge"sv, "energy"sv, "power profile"sv, "performance"sv,
    "power saver"sv, "suspend"sv, "sleep"sv, "screen blank"sv, "battery health"sv, "charge cycles"sv,
    "charge limit"sv, "charge cap"sv, "profile"sv, "suspend when idle"sv};
constexpr std::array time_date_keywords{"clock"sv, "timezone"sv, "time zone"sv, "ntp"sv, "24-hour"sv,
    "automatic time"sv, "calendar"sv, "set time automatically"sv, "24-hour clock"sv, "clock format"sv,
    "current date"sv, "current time"sv, "synchronization"sv, "time-zone map"sv};
constexpr std::array users_keywords{"accounts"sv, "people"sv, "administrator"sv, "admin"sv, "login"sv, "roles"sv,
    "password"sv, "user name"sv, "username"sv, "full name"sv, "add user"sv, "automatic login"sv, "account type"sv,
    "remove user"sv};
constexpr std::array region_formats_keywords{"locale"sv, "language"sv, "currency"sv, "date format"sv, "time format"sv,
    "units"sv, "measurement"sv, "metric"sv, "imperial"sv, "first day of week"sv, "calendar week starts"sv,
    "temperature"sv, "number format"sv};
constexpr std::array external_accounts_keywords{"email"sv, "mail"sv, "imap"sv, "smtp"sv, "calendar"sv, "caldav"sv,
    "webdav"sv, "nextcloud"sv, "sync"sv, "cloud"sv, "password"sv, "app password"sv, "add account"sv,
    "email address"sv, "display name"sv, "server url"sv, "username"sv, "save account"sv, "replace saved password"sv,
    "update credential"sv, "contacts"sv};
constexpr std::array agent_models_keywords{"agent"sv, "ai"sv, "model"sv, "models"sv, "provider"sv, "openai"sv,
    "anthropic"sv, "api key"sv, "vllm"sv, "local model"sv, "ollama"sv, "llm"sv, "tool calling"sv, "download"sv,
    "license"sv, "hardware fit"sv, "recommended model"sv, "local inference"sv, "accelerator"sv};
constexpr std::array permissions_keywords{"roles"sv, "access"sv, "sandbox"sv, "grants"sv, "file access"sv,
    "collaboration"sv, "security"sv, "privacy"sv, "encryption"sv, "secure boot"sv, "firewall"sv, "camera"sv,
    "microphone"sv, "disk encryption"sv, "microphone mute"sv};
constexpr std::array updates_keywords{"software"sv, "upgrade"sv, "version"sv, "bootc"sv, "firmware"sv, "rollback"sv,
    "release"sv, "automatic updates"sv, "current version"sv, "device firmware"sv, "download schedule"sv,
    "metered connections"sv, "release channel"sv, "release notes"sv, "rollback health"sv, "check for updates"sv,
    "last checked"sv};
constexpr std::array about_keywords{"device"sv, "identity"sv, "os"sv, "kernel"sv, "hostname"sv, "system"sv,
    "version"sv, "fingerprint"sv, "backup"sv, "portable backup"sv, "encrypted backup"sv, "recovery"sv,
    "architecture"sv, "memory"sv, "processor"sv, "uptime"sv, "device name"sv};

// The section table, in sidebar order.
constexpr std::array<SectionRow, PaneId::count> table{{
    {.id = sections::network, .slug = "network", .title = "Network", .subtitle = "Wi-Fi, wired connections, and VPN",
     .icon = icon::Network, .group = connectivity, .keywords = network_keywords, .operations = {ops::network_operation_id}},
    {.id = sections::bluetooth, .slug = "bluetooth", .title = "Bluetooth",
     .subtitle = "Pair and manage Bluetooth devices", .icon = icon::Bluetooth, .group = connectivity, .keywords = bluetooth_keywords,
     .operations = {ops::bluetooth_operation_id}, .item_prefixes = {"settings.bluetooth-device:"}},
    {.id = sections::devices_sync, .slug = "devices_sync", .title = "Devices & Sync",
     .subtitle = "Copies, remote access, and server roles", .icon = icon::Devices, .group = devices,
     .keywords = devices_sync_keywords, .operations = {ops::device_mesh_operation_id},
     .item_prefixes = {"settings.device-mesh-workspace:"}},
    {.id = sections::sound, .slug = "sound", .title = "Sound", .subtitle = "Output, input, volume, and system sounds",
     .icon = icon::Speaker, .group = devices, .keywords = sound_keywords, .operations = {ops::audio_operation_id},
     // "settings.audio-device:" items are built here but not resolvable.
     .item_prefixes = {"settings.audio-output:", "settings.audio-input:", "settings.audio-playback:",
                       "settings.audio-recording:"}},
    {.id = sections::displays, .slug = "displays", .title = "Displays",
     .subtitle = "Resolution, scale, arrangement, and brightness", .icon = icon::Display, .group = devices,
     .keywords = displays_keywords, .operations = {ops::display_operation_id},
     .item_prefixes = {"settings.display-output:"}},
    {.id = sections::mouse_keyboard, .slug = "mouse_keyboard", .title = "Mouse & Keyboard",
     .subtitle = "Typing, spelling, input sources, and pointer behaviour", .icon = icon::Mouse, .group = devices,
     .keywords = mouse_keyboard_keywords, .operations = {ops::input_operation_id, ops::keyboard_source_operation_id},
     .item_prefixes = {"settings.input-source:"}},
    {.id = sections::keyboard_shortcuts, .slug = "keyboard_shortcuts", .title = "Keyboard Shortcuts",
     .subtitle = "System and workspace keyboard shortcuts", .icon = icon::Keyboard, .group = devices,
     .keywords = keyboard_shortcuts_keywords},
    {.id = sections::printers, .slug = "printers", .title = "Printers", .subtitle = "Printers, queues, and recent jobs",
     .icon = icon::Printer, .group = devices, .keywords = printers_keywords, .operations = {ops::printer_operation_id},
     .item_prefixes = {"settings.printer:", "settings.print-job:"}},
    {.id = sections::appearance, .slug = "appearance", .title = "Appearance",
     .subtitle = "Theme, contrast, motion, and text size", .icon = icon::Palette, .group = system,
     .keywords = appearance_keywords},
    {.id = sections::accessibility, .slug = "accessibility", .title = "Accessibility",
     .subtitle = "Vision, pointer, typing, and hearing assists", .icon = icon::Accessibility, .group = system,
     .keywords = accessibility_keywords},
    {.id = sections::notifications, .slug = "notifications", .title = "Notifications",
     .subtitle = "Banners, previews, sounds, and Do Not Disturb", .icon = icon::Bell, .group = system,
     .keywords = notifications_keywords, .item_prefixes = {"settings.notification-app:"}},
    {.id = sections::default_apps, .slug = "default-apps", .title = "Apps & Files",
     .subtitle = "Your preferred apps for links and file types", .icon = icon::AppsGrid, .group = system,
     .keywords = default_apps_keywords, .item_prefixes = {"settings.default-app:"},
     .catalogue_kind = "settings.default-apps"},
    {.id = sections::storage, .slug = "storage", .title = "Storage", .subtitle = "Apps, data, cache, and synced files",
     .icon = icon::Storage, .group = system, .keywords = storage_keywords, .operations = {ops::storage_operation_id}},
    {.id = sections::power, .slug = "power", .title = "Power",
     .subtitle = "Battery, power profile, and automatic suspend", .icon = icon::Battery, .group = system,
     .keywords = power_keywords, .operations = {ops::power_operation_id}},
    {.id = sections::time_date, .slug = "time_date", .title = "Time & Date",
     .subtitle = "Clock, time zone, and how dates display", .icon = icon::Clock, .group = system, .keywords = time_date_keywords,
     .operations = {ops::time_date_operation_id}},
    {.id = sections::users, .slug = "users", .title = "Users", .subtitle = "Accounts on this device and their roles",
     .icon = icon::Users, .group = system, .keywords = users_keywords, .operations = {ops::user_operation_id},
     .item_prefixes = {"settings.user:"}},
    {.id = sections::region_formats, .slug = "region_formats", .title = "Region & Formats",
     .subtitle = "Currency, date, time, and measurement units", .icon = icon::Globe, .group = system,
     .keywords = region_formats_keywords},
    {.id = sections::external_accounts, .slug = "external_accounts", .title = "External Accounts",
     .subtitle = "Accounts shared with compatible installed apps", .icon = icon::Devices, .group = accounts_permissions,
     .keywords = external_accounts_keywords, .item_prefixes = {"settings.account:"},
     .catalogue_kind = "settings.accounts"},
    {.id = sections::agent_models, .slug = "agent_models", .title = "Agent Models",
     .subtitle = "Providers, local models, and the model agents use", .icon = icon::Palette, .group = accounts_permissions,
     .keywords = agent_models_keywords, .operations = {ops::agent_model_operation_id},
     .item_prefixes = {"settings.agent-model-recommendation:", "settings.agent-model:", "settings.agent-provider:"},
     .catalogue_kind = "settings.agent-models"},
    {.id = sections::permissions, .slug = "permissions", .title = "Device Privacy & Security",
     .subtitle = "This device's privacy and security; workspace access is managed per workspace", .icon = icon::ShieldLock,
     .group = accounts_permissions, .keywords = permissions_keywords},
    {.id = sections::updates, .slug = "updates", .title = "Updates",
     .subtitle = "Operating-system and firmware updates", .icon = icon::Updates, .group = maintenance,
     .keywords = updates_keywords, .operations = {ops::update_operation_id}},
    {.id = sections::about, .slug = "about", .title = "About", .subtitle = "Device identity and transfer", .icon = icon::Info,
     .group = maintenance, .keywords = about_keywords},
}};

// Where each section's row stands in the table, by section number.
constexpr std::array<std::uint8_t, PaneId::count> row_index = [] {
    std::array<std::uint8_t, PaneId::count> index{};
    index.fill(PaneId::no_request);
    for (std::uint8_t row = 0; row < table.size(); ++row)
        index[table[row].id.value()] = row;
    return index;
}();

// Every section number has exactly one row.
static_assert(std::ranges::none_of(row_index, [](std::uint8_t row) { return row == PaneId::no_request; }));
const SectionRow& row(std::uint8_t id)
{
    if (id >= PaneId::count)
        vesk::panic("section id outside the section table");
    return table[row_index[id]];
}

// The leading non-empty entries of a fixed-size column.
template <std::size_t N>
std::span<const std::string_view> filled(const std::array<std::string_view, N>& column)
{
    const auto end = std::ranges::find(column, std::string_view{});
    return {column.begin(), end};
}

} // namespace

constexpr std::array<std::uint8_t, PaneId::count> sidebar_order = [] {
    std::array<std::uint8_t, PaneId::count> order{};
    for (std::size_t row = 0; row < table.size(); ++row)
        order[row] = table[row].id.value();
    return order;
}();

std::optional<PaneId> PaneId::from_slug(std::string_view slug)
{
    for (const auto& entry : table)
        if (entry.slug == slug)
            return entry.id;
    return std::nullopt;
}

std::string_view PaneId::slug() const { return row(value_).slug; }
std::string_view PaneId::title() const { return row(value_).title; }
std::string_view PaneId::subtitle() const { return row(value_).subtitle; }
std::uint8_t PaneId::icon() const { return row(value_).icon; }
std::uint8_t PaneId::group() const { return row(value_).group; }
std::span<const std::string_view> PaneId::keywords() const { return row(value_).keywords; }
std::string_view PaneId::catalogue_kind() const { return row(value_).catalogue_kind; }
std::span<const std::string_view> PaneId::operations() const { return filled(row(value_).operations); }
std::span<const std::string_view> PaneId::item_prefixes() const { return filled(row(value_).item_prefixes); }

std::optional<PaneId> section_performing(std::string_view operation_action_id)
{
    if (operation_action_id.empty())
        return std::nullopt;
    for (const auto& entry : table)
        if (std::ranges::find(entry.operations, operation_action_id) != entry.operations.end())
            return entry.id;
    return std::nullopt;
}

namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string_view trim(std::string_view text)
{
    while (!text.empty() && is_space(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && is_space(text.back()))
        text.remove_suffix(1);
    return text;
}

std::string ascii_lower(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

} // namespace

bool PaneId::matches(std::string_view query) const
{
    std::string needle = ascii_lower(trim(query));
    if (needle.empty())
        return true;
    if (ascii_lower(title()).find(needle) != std::string::npos)
        return true;
    if (ascii_lower(subtitle()).find(needle) != std::string::npos)
        return true;
    for (std::string_view keyword : keywords())
        if (keyword.find(needle) != std::string_view::npos || std::string_view(needle).find(keyword) != std::string_view::npos)
            return true;
    return false;
}

std::string_view group_name(std::uint8_t group)
{
    if (group >= group_count)
        vesk::panic("sidebar group outside the group table");
    return groups[group];
}

} // namespace settings
