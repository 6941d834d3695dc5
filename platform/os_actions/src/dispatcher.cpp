/*
 * Gives callers one object for quick settings and passes each call to the display, audio, network
 * or power service that carries it out. It keeps no settings of its own and returns the service's
 * status unchanged, so error texts come from the services.
 */
#include "os_actions/dispatcher.hpp"

#include "os_actions/audio.hpp"
#include "os_actions/display.hpp"
#include "os_actions/network.hpp"

namespace os_actions {

// The dispatcher shares ownership, so the services live at least as long as it does. The pointers
// are used later without a test, so all four must be set.
RealDispatcher::RealDispatcher(std::shared_ptr<display::Display> display, std::shared_ptr<audio::Audio> audio,
                               std::shared_ptr<network::Network> network, std::shared_ptr<power::Power> power)
    : display_(std::move(display)), audio_(std::move(audio)), network_(std::move(network)), power_(std::move(power))
{
}

// The percentage goes on as given; no clamping or rounding happens at this level.
vesk::Status RealDispatcher::set_brightness(float percent) { return display_->set_brightness(percent); }
vesk::Status RealDispatcher::set_volume(float percent) { return audio_->set_volume(percent); }
vesk::Status RealDispatcher::set_mute(bool muted) { return audio_->set_mute(muted); }
vesk::Status RealDispatcher::set_wifi(bool enabled) { return network_->set_wifi(enabled); }
vesk::Status RealDispatcher::set_wired(bool enabled) { return network_->set_wired(enabled); }
vesk::Status RealDispatcher::set_airplane_mode(bool enabled) { return network_->set_airplane_mode(enabled); }
vesk::Status RealDispatcher::set_hotspot(bool enabled) { return network_->set_hotspot(enabled); }
vesk::Status RealDispatcher::set_mobile_broadband(bool enabled) { return network_->set_mobile_broadband(enabled); }

// An absent password stays distinct from an empty one on its way to the network service.
vesk::Status RealDispatcher::connect_wifi(const std::string& ssid, const std::optional<vesk::SecretString>& password)
{
    return network_->connect_wifi(ssid, password);
}

vesk::Status RealDispatcher::set_vpn_connection(const std::string& name, bool active)
{
    return network_->set_vpn_connection(name, active);
}

vesk::Status RealDispatcher::set_power_profile(power::PowerProfile profile) { return power_->set_power_profile(profile); }

} // namespace os_actions
