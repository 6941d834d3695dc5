#pragma once

// Device firmware over fwupd ("org.freedesktop.fwupd"). Private to this
// library.

#include <memory>

#include "bus.hpp"
#include "os_actions/firmware.hpp"

namespace system_backend {

class SystemFirmware final : public os_actions::firmware::Firmware {
public:
    explicit SystemFirmware(std::shared_ptr<detail::Bus> bus) : bus_(std::move(bus)) {}

    vesk::Status refresh_firmware_metadata() override;
    vesk::Result<std::vector<os_actions::firmware::FirmwareUpdate>> get_firmware_updates() override;
    vesk::Result<std::vector<os_actions::firmware::FirmwareHistoryEntry>> get_firmware_history() override;
    vesk::Result<os_actions::firmware::InstallEvents>
    start_firmware_install(const std::vector<os_actions::firmware::FirmwareUpdate>& updates) override;

private:
    vesk::Result<std::vector<detail::Properties>> list(const std::string& method, const std::string& argument = {});

    std::shared_ptr<detail::Bus> bus_;
};

} // namespace system_backend
