#pragma once

// The Network pane's form-document keys and control names. Keys of one
// object embed its identifier: an SSID, a profile UUID or a VPN name.

#include <string>
#include <string_view>

namespace settings::panes::network_keys {

inline constexpr std::string_view wifi_enabled = "network.wifi_enabled";
inline constexpr std::string_view wired_enabled = "network.wired_enabled";
inline constexpr std::string_view airplane_mode = "network.airplane_mode";
inline constexpr std::string_view hotspot = "network.hotspot";
inline constexpr std::string_view mobile_broadband = "network.mobile_broadband";
inline constexpr std::string_view refresh = "network.refresh";
inline constexpr std::string_view diagnostics_run = "network.diagnostics.run";
inline constexpr std::string_view expanded = "network.expanded";

inline constexpr std::string_view vpn_tool_open = "network.vpn.kelvo.open";
inline constexpr std::string_view captive_portal_open = "network.captive_portal.open";

inline constexpr std::string_view hotspot_ssid = "network.hotspot.ssid";
inline constexpr std::string_view hotspot_band = "network.hotspot.band";
inline constexpr std::string_view hotspot_apply = "network.hotspot.apply";
inline constexpr std::string_view hotspot_qr = "network.hotspot.qr";

inline constexpr std::string_view mobile_profile = "network.mobile.profile";
inline constexpr std::string_view mobile_apn = "network.mobile.apn";
inline constexpr std::string_view mobile_create = "network.mobile.create";
inline constexpr std::string_view mobile_sim = "network.mobile.sim";
inline constexpr std::string_view mobile_unlock = "network.mobile.unlock";

inline constexpr std::string_view enterprise_editor = "network.enterprise.editor";
inline constexpr std::string_view enterprise_method = "network.enterprise.method";
inline constexpr std::string_view enterprise_phase2 = "network.enterprise.phase2";
inline constexpr std::string_view enterprise_profile = "network.enterprise.profile";
inline constexpr std::string_view enterprise_ssid = "network.enterprise.ssid";
inline constexpr std::string_view enterprise_identity = "network.enterprise.identity";
inline constexpr std::string_view enterprise_anonymous = "network.enterprise.anonymous";
inline constexpr std::string_view enterprise_ca = "network.enterprise.ca";
inline constexpr std::string_view enterprise_client_cert = "network.enterprise.client_cert";
inline constexpr std::string_view enterprise_private_key = "network.enterprise.private_key";
inline constexpr std::string_view enterprise_connect = "network.enterprise.connect";
inline constexpr std::string_view enterprise_ca_choose = "network.enterprise.ca.choose";

inline constexpr std::string_view policy_editor = "network.advanced";
inline constexpr std::string_view policy_profile = "network.advanced.profile";
inline constexpr std::string_view ipv4_profile = "network.ipv4.profile";

// "network.<action>.<ssid>": connect, join.
std::string wifi(std::string_view action, std::string_view ssid);
// "network.profile.<field>.<uuid>": autoconnect, forget, share, metered,
// mac, proxy, policy.
std::string profile(std::string_view field, std::string_view uuid);
// "network.ipv4.<field>.<uuid>": automatic, address, gateway, dns, apply.
std::string ipv4(std::string_view field, std::string_view uuid);

// A VPN name inside a key, quoted so that no name can reach a key of
// another kind: the toggle of "kelvo.x" and the tool button of "x", or the
// tool button of "open" and the general "Open VPN Kelvo" button.
std::string vpn_name(std::string_view name);
// The connection's toggle: "network.vpn." and the quoted name.
std::string vpn_toggle(std::string_view name);
// The connection's tool button: "network.vpn.kelvo." and the quoted name.
std::string vpn_tool(std::string_view name);

} // namespace settings::panes::network_keys
