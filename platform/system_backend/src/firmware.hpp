#pragma once

// Device firmware over fwupd ("org.freedesktop.fwupd"). Private to this
// library.

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>

#include "bus.hpp"
#include "os_actions/firmware.hpp"

namespace os_actions::firmware::detail {
struct EventQueue;
}

namespace system_backend {

namespace fwupd {
inline const detail::Target target{"org.freedesktop.fwupd", vesk::services::firmware};
inline constexpr const char* interface = "org.freedesktop.fwupd";
} // namespace fwupd

class SystemFirmware final : public os_actions::firmware::Firmware {
public:
    explicit SystemFirmware(std::shared_ptr<detail::Bus> bus) : bus_(std::move(bus)) {}
    // Stops following a running installation (fwupd finishes it). The
    // thread is not waited for: a call it has out to fwupd ends at its own
    // time-out, and quitting never waits on a service.
    ~SystemFirmware() override;

    vesk::Status refresh_firmware_metadata() override;
    vesk::Result<std::vector<os_actions::firmware::FirmwareUpdate>> get_firmware_updates() override;
    vesk::Result<std::vector<os_actions::firmware::FirmwareHistoryEntry>> get_firmware_history() override;
    vesk::Result<os_actions::firmware::InstallEvents>
    start_firmware_install(const std::vector<os_actions::firmware::FirmwareUpdate>& updates) override;
    std::shared_ptr<os_actions::ServicePresence> presence() override;

private:
    // One offered update, as fwupd installs it.
    struct Planned {
        std::string device_id;
        std::string device_name;
        std::string location;
        std::vector<std::string> checksums;
    };
    // The device and its newest release, with fwupd's own properties.
    struct Offer {
        detail::Properties device;
        detail::Properties release;
    };

    vesk::Result<std::vector<detail::Properties>> list(const std::string& method, const std::string& argument = {});
    static vesk::Result<std::vector<detail::Properties>> list_on(detail::Bus& bus, const std::string& method,
                                                                 const std::string& argument = {});
    vesk::Result<std::vector<Offer>> offers();
    vesk::Result<std::vector<Planned>> plan(const std::vector<os_actions::firmware::FirmwareUpdate>& updates);
    // The installation runs on a thread that may outlive this object, so
    // it holds the bus itself and nothing of this object.
    static void install(detail::Bus& bus, std::stop_token stop, std::vector<Planned> plans,
                        std::shared_ptr<os_actions::firmware::detail::EventQueue> queue);
    static vesk::Status install_one(detail::Bus& bus, std::stop_token stop, const Planned& planned,
                                    const std::filesystem::path& archive,
                                    const std::function<void(std::uint32_t status, std::uint32_t percent)>& progress);
    static bool needs_restart(detail::Bus& bus, const std::string& device_id);

    std::shared_ptr<detail::Bus> bus_;
    std::mutex mutex_;
    std::shared_ptr<os_actions::firmware::detail::EventQueue> running_;
    std::jthread installer_;
};

} // namespace system_backend
