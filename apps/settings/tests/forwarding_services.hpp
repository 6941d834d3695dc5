/*
 * Wraps the two device interfaces, Dispatcher and Bluez, so that a derived class can change one
 * call without writing out the others. A call enters through the interface pointer and lands in
 * the derived override if there is one. Otherwise it goes through inner_ with the same arguments,
 * and the answer comes back unchanged. The wrappers hold no state but that shared pointer, while
 * AcceptingDispatcher has no service behind it and answers by itself.
 */
#pragma once

// Services for the tests' stand-ins that hold, refuse or record one call and
// leave the rest alone: they override just that call. The forwarding ones
// hand every other call on to another service; the accepting one takes
// every change and makes none.

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "os_actions/bluez.hpp"
#include "os_actions/dispatcher.hpp"

namespace settings::testing {

// A virtual call added to Dispatcher needs a line here too: if the base gives it a body, this
// class still compiles but the call stops at the base and does not reach inner_.
class ForwardingDispatcher : public os_actions::Dispatcher {
public:
    // The pointer must not be null, since the calls below dereference it without a check.
    explicit ForwardingDispatcher(std::shared_ptr<os_actions::Dispatcher> inner) : inner_(std::move(inner)) {}

    vesk::Status set_brightness(float p) override { return inner_->set_brightness(p); }
    vesk::Status set_volume(float p) override { return inner_->set_volume(p); }
    vesk::Status set_mute(bool m) override { return inner_->set_mute(m); }
    vesk::Status set_wifi(bool e) override { return inner_->set_wifi(e); }
    vesk::Status set_wired(bool e) override { return inner_->set_wired(e); }
    vesk::Status set_airplane_mode(bool e) override { return inner_->set_airplane_mode(e); }
    vesk::Status set_hotspot(bool e) override { return inner_->set_hotspot(e); }
    vesk::Status set_mobile_broadband(bool e) override { return inner_->set_mobile_broadband(e); }
    // The optional is passed on as it came, so inner_ can still tell no password from an empty
    // one.
    vesk::Status connect_wifi(const std::string& s, const std::optional<vesk::SecretString>& p) override
    {
        return inner_->connect_wifi(s, p);
    }
    vesk::Status set_vpn_connection(const std::string& n, bool a) override { return inner_->set_vpn_connection(n, a); }
    vesk::Status set_power_profile(os_actions::power::PowerProfile p) override { return inner_->set_power_profile(p); }

protected:
    // Protected so that an override can record a call and then still pass it on through inner_.
    // Ownership is shared, so a test may keep its own pointer to the same service.
    std::shared_ptr<os_actions::Dispatcher> inner_;
};

// Arguments are neither checked nor stored: set_volume(0.5f) and set_volume(7.0f) get the same
// default-constructed Status.
class AcceptingDispatcher : public os_actions::Dispatcher {
public:
    vesk::Status set_brightness(float) override { return {}; }
    vesk::Status set_volume(float) override { return {}; }
    vesk::Status set_mute(bool) override { return {}; }
    vesk::Status set_wifi(bool) override { return {}; }
    vesk::Status set_wired(bool) override { return {}; }
    vesk::Status set_airplane_mode(bool) override { return {}; }
    vesk::Status set_hotspot(bool) override { return {}; }
    vesk::Status set_mobile_broadband(bool) override { return {}; }
    vesk::Status connect_wifi(const std::string&, const std::optional<vesk::SecretString>&) override { return {}; }
    vesk::Status set_vpn_connection(const std::string&, bool) override { return {}; }
    vesk::Status set_power_profile(os_actions::power::PowerProfile) override { return {}; }
};

// Overrides see only calls made through the wrapper: if the inner service calls its own
// is_powered() from devices(), a derived is_powered() is not run.
class ForwardingBluez : public os_actions::bluez::Bluez {
public:
    explicit ForwardingBluez(std::shared_ptr<os_actions::bluez::Bluez> inner) : inner_(std::move(inner)) {}

    // Nothing is cached, so two calls ask the inner service twice, and an error it returns reaches
    // the caller as it is.
    vesk::Result<std::vector<os_actions::bluez::BluetoothDevice>> devices() override { return inner_->devices(); }
    vesk::Result<bool> is_powered() override { return inner_->is_powered(); }
    vesk::Result<bool> is_scanning() override { return inner_->is_scanning(); }
    vesk::Status set_powered(bool enabled) override { return inner_->set_powered(enabled); }
    vesk::Status start_scan() override { return inner_->start_scan(); }
    vesk::Status stop_scan() override { return inner_->stop_scan(); }
    // Three outcomes pass through distinct: an error, success with a string, and success without
    // one.
    vesk::Result<std::optional<std::string>> pair(const std::string& path) override { return inner_->pair(path); }
    vesk::Status cancel_pairing(const std::string& path) override { return inner_->cancel_pairing(path); }
    vesk::Status connect(const std::string& path) override { return inner_->connect(path); }
    vesk::Status disconnect(const std::string& path) override { return inner_->disconnect(path); }
    vesk::Status set_trusted(const std::string& path, bool trusted) override
    {
        return inner_->set_trusted(path, trusted);
    }
    vesk::Status set_alias(const std::string& path, const std::string& alias) override
    {
        return inner_->set_alias(path, alias);
    }
    vesk::Status forget(const std::string& path) override { return inner_->forget(path); }

protected:
    std::shared_ptr<os_actions::bluez::Bluez> inner_;
};

} // namespace settings::testing
