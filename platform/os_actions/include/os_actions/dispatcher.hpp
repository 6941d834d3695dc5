/*
 * Declares the interface through which panes and workers change machine settings, and the
 * implementation that passes those changes on to the display, audio, network and power services.
 * Callers need only the abstract class, and every change answers with a status. The power header
 * is included for the profile type taken by value, while the other services are merely declared.
 */
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "base/result.hpp"
#include "base/secret_string.hpp"
#include "os_actions/power.hpp"

namespace os_actions {

namespace audio {
// A declaration is enough for the shared pointers below. Code that calls into the service needs
// its full header.
class Audio;
}
namespace display {
class Display;
}
namespace network {
class Network;
}

// The changes panes and workers ask of the machine. Shared between threads
// (the brightness worker, Wi-Fi joins) through a shared_ptr.
class Dispatcher {
public:
    virtual ~Dispatcher() = default;

    virtual vesk::Status set_brightness(float percent) = 0;
    // Percent, as audio::Audio takes it. The volume that service reports runs from 0 to 1, so 50
    // here corresponds to 0.5 there.
    virtual vesk::Status set_volume(float percent) = 0;
    virtual vesk::Status set_mute(bool muted) = 0;
    virtual vesk::Status set_wifi(bool enabled) = 0;
    virtual vesk::Status set_wired(bool enabled) = 0;
    virtual vesk::Status set_airplane_mode(bool enabled) = 0;
    virtual vesk::Status set_hotspot(bool enabled) = 0;
    virtual vesk::Status set_mobile_broadband(bool enabled) = 0;
    // std::nullopt says that no password is given, which is distinct from an empty one.
    virtual vesk::Status connect_wifi(const std::string& ssid, const std::optional<vesk::SecretString>& password) = 0;
    virtual vesk::Status set_vpn_connection(const std::string& name, bool active) = 0;
    virtual vesk::Status set_power_profile(power::PowerProfile profile) = 0;
};

// Forwards every change to the service module that owns it.
class RealDispatcher final : public Dispatcher {
public:
    RealDispatcher(std::shared_ptr<display::Display> display, std::shared_ptr<audio::Audio> audio,
                   std::shared_ptr<network::Network> network, std::shared_ptr<power::Power> power);

    vesk::Status set_brightness(float percent) override;
    vesk::Status set_volume(float percent) override;
    vesk::Status set_mute(bool muted) override;
    vesk::Status set_wifi(bool enabled) override;
    vesk::Status set_wired(bool enabled) override;
    vesk::Status set_airplane_mode(bool enabled) override;
    vesk::Status set_hotspot(bool enabled) override;
    vesk::Status set_mobile_broadband(bool enabled) override;
    vesk::Status connect_wifi(const std::string& ssid, const std::optional<vesk::SecretString>& password) override;
    vesk::Status set_vpn_connection(const std::string& name, bool active) override;
    vesk::Status set_power_profile(power::PowerProfile profile) override;

private:
    // Shared ownership keeps the services alive for as long as the dispatcher exists, even after
    // their other owners let go.
    std::shared_ptr<display::Display> display_;
    std::shared_ptr<audio::Audio> audio_;
    std::shared_ptr<network::Network> network_;
    std::shared_ptr<power::Power> power_;
};

} // namespace os_actions
