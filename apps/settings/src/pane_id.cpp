#include "pane_id.hpp"

#include "base/panic.hpp"

#include <string>

namespace settings {
namespace {

using namespace std::string_view_literals;

struct SectionRow {
    std::string_view slug;
    std::string_view title;
    std::string_view subtitle;
    std::uint8_t icon;
    std::uint8_t group;
};

constexpr std::array<SectionRow, PaneId::count> sections{{
    {"network", "Network", "Wi-Fi, wired connections, and VPN", 7, 0},
    {"bluetooth", "Bluetooth", "Pair and manage Bluetooth devices", 8, 0},
    {"devices_sync", "Devices & Sync", "Copies, remote access, and server roles", 71, 1},
    {"sound", "Sound", "Output, input, volume, and system sounds", 89, 1},
    {"displays", "Displays", "Resolution, scale, arrangement, and brightness", 9, 1},
    {"mouse_keyboard", "Mouse & Keyboard", "Typing, spelling, input sources, and pointer behaviour", 2, 1},
    {"keyboard_shortcuts", "Keyboard Shortcuts", "System and workspace keyboard shortcuts", 3, 1},
    {"time_date", "Time & Date", "Clock, time zone, and how dates display", 85, 2},
    {"users", "Users", "Accounts on this device and their roles", 4, 2},
    {"printers", "Printers", "Printers, queues, and recent jobs", 5, 1},
    {"power", "Power", "Battery, power profile, and automatic suspend", 10, 2},
    {"appearance", "Appearance", "Theme, contrast, motion, and text size", 66, 2},
    {"accessibility", "Accessibility", "Vision, pointer, typing, and hearing assists", 67, 2},
    {"notifications", "Notifications", "Banners, previews, sounds, and Do Not Disturb", 73, 2},
    {"default-apps", "Apps & Files", "Your preferred apps for links and file types", 0, 2},
    {"storage", "Storage", "Apps, data, cache, and synced files", 56, 2},
    {"external_accounts", "External Accounts", "Accounts shared with compatible installed apps", 71, 3},
    {"agent_models", "Agent Models", "Providers, local models, and the model agents use", 66, 3},
    {"region_formats", "Region & Formats", "Currency, date, time, and measurement units", 6, 2},
    {"permissions", "Device Privacy & Security",
     "This device's privacy and security; workspace access is managed per workspace", 11, 3},
    {"updates", "Updates", "Operating-system and firmware updates", 76, 4},
    {"about", "About", "Device identity and transfer", 70, 4},
}};

constexpr std::array k0{"wifi"sv, "wi-fi"sv, "wired"sv, "ethernet"sv, "vpn"sv, "wireguard"sv, "proxy"sv,
                        "internet"sv, "connection"sv};
constexpr std::array k1{"pair"sv, "pairing"sv, "device"sv, "headphones"sv, "keyboard"sv, "mouse"sv, "wireless"sv};
constexpr std::array k2{"sync"sv, "continuity"sv, "devices"sv, "server"sv, "host"sv, "remote control"sv,
                        "relay"sv, "copies"sv, "files"sv, "clipboard"sv, "file transfer"sv,
                        "realtime sessions"sv, "wi-fi settings"sv, "media handoff"sv, "display extension"sv,
                        "notification mirroring"sv, "gamepad"sv, "typed gamepad"sv, "handoff"sv, "privacy"sv};
constexpr std::array k3{"audio"sv, "volume"sv, "mute"sv, "microphone"sv, "mic"sv, "speaker"sv, "output"sv,
                        "input"sv, "device"sv, "system sounds"sv};
constexpr std::array k4{"monitor"sv, "screen"sv, "resolution"sv, "scale"sv, "brightness"sv, "night light"sv,
                        "blue light"sv, "arrangement"sv, "external"sv};
constexpr std::array k5{"pointer"sv, "trackpad"sv, "touchpad"sv, "scroll"sv, "natural scrolling"sv,
                        "tap to click"sv, "key repeat"sv, "layout"sv, "cursor"sv, "spell checker"sv,
                        "spelling"sv, "autocorrect"sv, "auto-correct"sv};
constexpr std::array k6{"shortcuts"sv, "hotkeys"sv, "keybindings"sv, "keys"sv, "combinations"sv,
                        "accelerators"sv, "workspace"sv};
constexpr std::array k7{"clock"sv, "timezone"sv, "time zone"sv, "ntp"sv, "24-hour"sv, "automatic time"sv,
                        "calendar"sv};
constexpr std::array k8{"accounts"sv, "people"sv, "administrator"sv, "admin"sv, "login"sv, "roles"sv};
constexpr std::array k9{"cups"sv, "print"sv, "queue"sv, "job"sv, "paper"sv, "scanner"sv};
constexpr std::array k10{"battery"sv, "charge"sv, "energy"sv, "power profile"sv, "performance"sv,
                         "power saver"sv, "suspend"sv, "sleep"sv, "screen blank"sv};
constexpr std::array k11{"theme"sv, "dark mode"sv, "light mode"sv, "contrast"sv, "high contrast"sv,
                         "reduce motion"sv, "text size"sv, "font"sv, "wallpaper"sv, "color"sv};
constexpr std::array k12{"a11y"sv, "accessibility"sv, "universal access"sv, "screen reader"sv, "orca"sv,
                         "on-screen keyboard"sv, "osk"sv, "cursor size"sv, "large cursor"sv, "pointer size"sv,
                         "sticky keys"sv, "slow keys"sv, "visual alerts"sv, "high contrast"sv,
                         "reduce motion"sv, "text size"sv, "zoom"sv};
constexpr std::array k13{"notification"sv, "notify"sv, "banner"sv, "alert"sv, "do not disturb"sv, "dnd"sv,
                         "focus"sv, "quiet"sv, "sounds"sv, "lock screen"sv, "previews"sv, "badge"sv};
constexpr std::array k14{"default app"sv, "open with"sv, "file association"sv, "handler"sv, "browser"sv,
                         "mail"sv, "pdf"sv};
constexpr std::array k15{"disk space"sv, "cache"sv, "cleanup"sv, "app data"sv, "synced files"sv, "backup"sv};
constexpr std::array k16{"email"sv, "mail"sv, "imap"sv, "smtp"sv, "calendar"sv, "caldav"sv, "webdav"sv,
                         "nextcloud"sv, "sync"sv, "cloud"sv};
constexpr std::array k17{"agent"sv, "ai"sv, "model"sv, "models"sv, "provider"sv, "openai"sv, "anthropic"sv,
                         "api key"sv, "vllm"sv, "local model"sv, "ollama"sv, "llm"sv, "tool calling"sv};
constexpr std::array k18{"locale"sv, "language"sv, "currency"sv, "date format"sv, "time format"sv, "units"sv,
                         "measurement"sv, "metric"sv, "imperial"sv};
constexpr std::array k19{"roles"sv, "access"sv, "sandbox"sv, "grants"sv, "file access"sv, "collaboration"sv,
                         "security"sv, "privacy"sv, "encryption"sv, "secure boot"sv, "firewall"sv, "camera"sv,
                         "microphone"sv};
constexpr std::array k20{"software"sv, "upgrade"sv, "version"sv, "bootc"sv, "firmware"sv, "rollback"sv,
                         "release"sv};
constexpr std::array k21{"device"sv, "identity"sv, "os"sv, "kernel"sv, "hostname"sv, "system"sv, "version"sv,
                         "fingerprint"sv, "backup"sv, "portable backup"sv, "encrypted backup"sv, "recovery"sv};

const std::array<std::span<const std::string_view>, PaneId::count> keyword_table{
    k0, k1, k2, k3, k4, k5, k6, k7, k8, k9, k10, k11, k12, k13, k14, k15, k16, k17, k18, k19, k20, k21};

constexpr std::array<std::string_view, group_count> groups{
    "Connectivity", "Devices", "System", "Accounts & Permissions", "Maintenance"};

const SectionRow& row(std::uint8_t id)
{
    if (id >= PaneId::count)
        vesk::panic("section id outside the section table");
    return sections[id];
}

} // namespace

std::optional<PaneId> PaneId::from_slug(std::string_view slug)
{
    for (std::uint8_t id : sidebar_order)
        if (sections[id].slug == slug)
            return PaneId(id);
    return std::nullopt;
}

std::string_view PaneId::slug() const { return row(value_).slug; }
std::string_view PaneId::title() const { return row(value_).title; }
std::string_view PaneId::subtitle() const { return row(value_).subtitle; }
std::uint8_t PaneId::icon() const { return row(value_).icon; }
std::uint8_t PaneId::group() const { return row(value_).group; }

std::span<const std::string_view> PaneId::keywords() const
{
    (void)row(value_);
    return keyword_table[value_];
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
