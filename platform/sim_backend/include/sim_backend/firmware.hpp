/*
 * Lists firmware updates and history from a simulated machine and installs updates on a background
 * thread, which reports through an event queue.
 */
#pragma once

#include <memory>

#include "os_actions/firmware.hpp"

namespace sim {
class Machine;
}

namespace os_actions::firmware {

class SimFirmware final : public Firmware {
public:
    explicit SimFirmware(std::shared_ptr<sim::Machine> machine);
    // Stops a running installation at its next step and waits for it.
    ~SimFirmware() override;

    vesk::Status refresh_firmware_metadata() override;
    vesk::Result<std::vector<FirmwareUpdate>> get_firmware_updates() override;
    vesk::Result<std::vector<FirmwareHistoryEntry>> get_firmware_history() override;
    vesk::Result<InstallEvents> start_firmware_install(const std::vector<FirmwareUpdate>& updates) override;

private:
    std::shared_ptr<sim::Machine> machine_;
    std::mutex mutex_;
    // A std::jthread joins when destroyed. Being declared after machine_ and mutex_, it is gone
    // before either of them.
    std::jthread installer_;
    std::shared_ptr<detail::EventQueue> running_;
};

} // namespace os_actions::firmware
