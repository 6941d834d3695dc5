/*
 * Makes the command through which worker threads ask the Wi-Fi continuity service, and gives it a
 * lookup from a profile's UUID to its saved name.
 */
#include "panes/network/wifi_continuity.hpp"

#include "os_actions/network.hpp"

namespace settings::panes::wifi_continuity {

Command desktop_command(std::shared_ptr<os_actions::network::Network> network)
{
    return vesk_ui::collaboration::wifi_continuity_command(
        [network = std::move(network)](std::string_view uuid) -> std::optional<std::string> {
            if (!network)
                return std::nullopt;
            auto profiles = network->list_saved_network_profiles();
            if (!profiles)
                return std::nullopt;
            // Both tests must hold, so the UUID of a profile that is not wireless yields no name.
            for (const auto& profile : *profiles)
                if (profile.uuid == uuid && profile.type == os_actions::network::wireless_type)
                    return profile.name;
            return std::nullopt;
        });
}

} // namespace settings::panes::wifi_continuity
