/*
 * Runs the Bluetooth service on a simulated machine that it shares with the other services.
 * Devices are addressed by their path string in the calls that act on a single one.
 */
#pragma once

#include <memory>

#include "os_actions/bluez.hpp"

namespace sim {
class Machine;
}

namespace os_actions::bluez {

// The default service, over the simulated machine. Thread-safe: pairing runs
// on a worker while the user-interface thread keeps calling.
class SimBluez final : public Bluez {
public:
    explicit SimBluez(std::shared_ptr<sim::Machine> machine);

    vesk::Result<std::vector<BluetoothDevice>> devices() override;
    vesk::Result<bool> is_powered() override;
    vesk::Result<bool> is_scanning() override;
    vesk::Status set_powered(bool enabled) override;
    vesk::Status start_scan() override;
    vesk::Status stop_scan() override;
    // Runs on a worker thread while other calls come in, so cancel_pairing can be called with the
    // same path before this returns. A success may still carry no string, which is different from
    // a failed result.
    vesk::Result<std::optional<std::string>> pair(const std::string& path) override;
    vesk::Status cancel_pairing(const std::string& path) override;
    vesk::Status connect(const std::string& path) override;
    vesk::Status disconnect(const std::string& path) override;
    vesk::Status set_trusted(const std::string& path, bool trusted) override;
    vesk::Status set_alias(const std::string& path, const std::string& alias) override;
    vesk::Status forget(const std::string& path) override;

private:
    std::shared_ptr<sim::Machine> machine_;
};

} // namespace os_actions::bluez
