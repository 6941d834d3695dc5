/*
 * Reads the network section of the simulated machine's JSON state and checks IPv4 text. The
 * connectivity score builds on the two link lookups, which return a pointer into the JSON passed
 * in, or null when the link does not count as active. The caller must keep that JSON alive and
 * unchanged while it holds such a pointer.
 */
#include "base/uuid.hpp"
#include "network_state.hpp"

#include <algorithm>
#include <charconv>
#include <random>

#include <fmt/format.h>

namespace os_actions::network::detail {

vesk::Result<const Json*> section(const Json& state) { return sim::member(state, "network", no_service); }
vesk::Result<Json*> section(Json& state) { return sim::member(state, "network", no_service); }

const Json* active_wifi(const Json& net)
{
    auto wifi = net.find("wifi");
    if (wifi == net.end() || !wifi->is_object() || !sim::flag(*wifi, "enabled") || sim::flag(net, "airplane_mode"))
        return nullptr;
    for (const auto& network : sim::list_at(net, "wifi_networks"))
        if (sim::flag(network, "in_use"))
            return &network;
    return nullptr;
}

const Json* active_wired(const Json& net)
{
    auto wired = net.find("wired");
    if (wired == net.end() || !wired->is_object() || !sim::flag(*wired, "enabled") || !sim::flag(*wired, "carrier"))
        return nullptr;
    return &*wired;
}

std::uint8_t connectivity(const Json& net)
{
    // Starting at 1 gives a result of 1 with no active link, and links can raise it but not lower
    // it. An active link with no stored number counts as 4, so Wi-Fi at 2 beside such a wired link
    // gives 4.
    std::int64_t best = 1;
    if (const Json* wifi = active_wifi(net))
        best = std::max<std::int64_t>(best, sim::optional_int(*wifi, "connectivity").value_or(4));
    if (const Json* wired = active_wired(net))
        best = std::max<std::int64_t>(best, sim::optional_int(*wired, "connectivity").value_or(4));
    return static_cast<std::uint8_t>(std::clamp<std::int64_t>(best, 0, 4));
}


namespace {

bool parse_number(std::string_view text, unsigned max, unsigned& out)
{
    // Three characters hold at most 999, so the parse cannot overflow.
    if (text.empty() || text.size() > 3)
        return false;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    // Checking the end refuses trailing text: "12a" parses as 12 but stops before the "a".
    return ec == std::errc() && end == text.data() + text.size() && out <= max;
}

} // namespace

bool valid_ipv4(std::string_view text)
{
    int parts = 0;
    while (true) {
        auto dot = text.find('.');
        unsigned value = 0;
        // Without a further dot the substring is the whole remainder, so the last part gets the
        // same check. The empty part in "1..2.3" fails here.
        if (!parse_number(text.substr(0, dot), 255, value))
            return false;
        ++parts;
        if (dot == std::string_view::npos)
            break;
        text.remove_prefix(dot + 1);
    }
    return parts == 4;
}

bool valid_ipv4_with_prefix(std::string_view text)
{
    auto slash = text.find('/');
    if (slash == std::string_view::npos)
        return valid_ipv4(text);
    unsigned prefix = 0;
    return valid_ipv4(text.substr(0, slash)) && parse_number(text.substr(slash + 1), 32, prefix);
}

} // namespace os_actions::network::detail
