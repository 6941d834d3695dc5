// The network section as every part of the application reads it (see
// section_row.hpp).

#include "section_row.hpp"

#include "actions/operation_encoding.hpp"
#include "vesk_ui/widgets/icon.hpp"

namespace settings::registry {

namespace network_words {
using namespace std::string_view_literals;
constexpr std::array keywords{
    "wifi"sv, "wi-fi"sv, "wired"sv, "ethernet"sv, "vpn"sv, "wireguard"sv, "proxy"sv, "internet"sv, "connection"sv,
    "password"sv, "hotspot"sv, "hotspot name"sv, "hotspot password"sv, "airplane mode"sv, "dns"sv, "gateway"sv,
    "ipv4"sv, "forget"sv, "automatic proxy url"sv, "enterprise"sv, "network name"sv};
// The labels of the pane's controls and rows, as the pane shows them.
constexpr std::array labels{
    "absolute path to ca certificate"sv, "address"sv, "anonymous identity (optional)"sv, "automatic ipv4"sv,
    "client certificate path (tls)"sv, "connect automatically to "sv, "connected devices"sv,
    "connection diagnostics"sv, "connectivity"sv, "device"sv, "enterprise wi-fi"sv, "interface"sv,
    "internet access"sv, "mobile broadband"sv, "network name (ssid)"sv, "networkmanager"sv,
    "private key path (tls)"sv, "profile name"sv, "status"sv, "username / identity"sv, "wi-fi hotspot"sv};
} // namespace network_words

constexpr SectionRow network_row{
    .slug = "network",
    .title = "Network",
    .subtitle = "Wi-Fi, wired connections, and VPN",
    .icon = vesk_ui::icon::Network,
    .group = SectionGroup::connectivity,
    .keywords = network_words::keywords,
    .labels = network_words::labels,
    .operations = {actions::network_operation_id},
};

} // namespace settings::registry
