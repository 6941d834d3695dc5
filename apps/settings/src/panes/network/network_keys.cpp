#include "panes/network/network_keys.hpp"

namespace settings::panes::network_keys {

namespace {

std::string joined(std::string_view prefix, std::string_view field, std::string_view id)
{
    std::string key(prefix);
    key += field;
    key += '.';
    key += id;
    return key;
}

} // namespace

std::string wifi(std::string_view action, std::string_view ssid) { return joined("network.", action, ssid); }

std::string profile(std::string_view field, std::string_view uuid)
{
    return joined("network.profile.", field, uuid);
}

std::string ipv4(std::string_view field, std::string_view uuid) { return joined("network.ipv4.", field, uuid); }

std::string vpn_name(std::string_view name)
{
    // The quote marks where the name starts and ends; a quote or backslash
    // inside it is escaped, so two names never give the same text.
    std::string out = "\"";
    for (char c : name) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    out += '"';
    return out;
}

std::string vpn_toggle(std::string_view name) { return "network.vpn." + vpn_name(name); }

std::string vpn_tool(std::string_view name) { return "network.vpn.kelvo." + vpn_name(name); }

} // namespace settings::panes::network_keys
