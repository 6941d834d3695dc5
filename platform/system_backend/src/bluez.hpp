/*
 * Declares a Bluetooth backend whose operations share a bus, a presence object and one pairing
 * agent. The agent is created by the first pairing and then kept for later ones. The private
 * lookups return fresh copies of BlueZ's properties, on which the public operations base their
 * decisions.
 */
#pragma once

// Bluetooth over BlueZ ("org.bluez" on the system bus): the first adapter
// and the devices it knows. Private to this library.

#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "bus.hpp"
#include "os_actions/bluez.hpp"

namespace system_backend {

class PairingAgent;

class SystemBluez final : public os_actions::bluez::Bluez {
public:
    explicit SystemBluez(std::shared_ptr<detail::Bus> bus);
    // Defined in the source file, where PairingAgent is a complete type; the unique_ptr to it
    // could not be destroyed from this header.
    ~SystemBluez() override;

    vesk::Result<std::vector<os_actions::bluez::BluetoothDevice>> devices() override;
    vesk::Result<bool> is_powered() override;
    vesk::Result<bool> is_scanning() override;
    vesk::Status set_powered(bool enabled) override;
    vesk::Status start_scan() override;
    vesk::Status stop_scan() override;
    vesk::Result<std::optional<std::string>> pair(const std::string& path) override;
    vesk::Status cancel_pairing(const std::string& path) override;
    vesk::Status connect(const std::string& path) override;
    vesk::Status disconnect(const std::string& path) override;
    vesk::Status set_trusted(const std::string& path, bool trusted) override;
    vesk::Status set_alias(const std::string& path, const std::string& alias) override;
    vesk::Status forget(const std::string& path) override;
    std::shared_ptr<os_actions::ServicePresence> presence() override { return presence_; }

private:
    struct Adapter {
        std::string path;
        detail::Properties properties;
    };
    vesk::Result<Adapter> adapter();
    vesk::Result<detail::Properties> device(const std::string& path);
    vesk::Status ensure_agent();

    std::shared_ptr<detail::Bus> bus_;
    std::shared_ptr<os_actions::ServicePresence> presence_;
    // Guards only the creation of agent_; it is not held while a pairing waits.
    std::mutex agent_mutex_;
    std::unique_ptr<PairingAgent> agent_;
};

} // namespace system_backend
