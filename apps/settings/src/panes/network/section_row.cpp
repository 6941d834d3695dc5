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
} // namespace network_words

constexpr SectionRow network_row{
    .slug = "network",
    .title = "Network",
    .subtitle = "Wi-Fi, wired connections, and VPN",
    .icon = vesk_ui::icon::Network,
    .group = SectionGroup::connectivity,
    .keywords = network_words::keywords,
    .operations = {actions::network_operation_id},
};

} // namespace settings::registry
