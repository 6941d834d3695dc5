#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <variant>
#include <vector>

#include "base/result.hpp"
#include "os_actions/service_presence.hpp"

// Device firmware: the updates on offer, past installations, and installing.
namespace os_actions::firmware {

struct FirmwareUpdate {
    std::string device_name;
    std::optional<std::string> current_version;
    std::optional<std::string> new_version;
    std::optional<std::string> description;
    std::vector<std::string> requirements;  // "Connect AC power", ...
};

struct FirmwareHistoryEntry {
    std::string device_name;
    std::string text;  // "Updated", "Update failed", "Waiting for a restart"
    std::optional<std::string> old_version;
    std::optional<std::string> new_version;
    std::optional<std::string> error;
    // Installed, and the device still runs the old version until the
    // machine restarts.
    bool awaiting_restart = false;
};

// What an installation's progress calls a device's firmware: "Dock
// firmware", but "System Firmware" for a device named for its firmware.
std::string firmware_of(std::string_view device_name);

struct Preparing {
    std::size_t count = 0;
};
struct Progress {
    std::string message;
    std::uint8_t percent = 0;
};
struct Finished {
    bool restart_needed = false;
};
struct Failed {
    std::string error;
};
using InstallEvent = std::variant<Preparing, Progress, Finished, Failed>;

namespace detail {
struct EventQueue;
}

// The receiving end of an installation's events. Dropping it does not stop
// the installation; it only stops listening.
class InstallEvents {
public:
    explicit InstallEvents(std::shared_ptr<detail::EventQueue> queue);
    // The next event, without blocking; none when nothing is waiting.
    std::optional<InstallEvent> try_receive();
    // True once the installation has ended and every event was received.
    bool drained() const;

private:
    std::shared_ptr<detail::EventQueue> queue_;
};

class Firmware {
public:
    virtual ~Firmware() = default;
    // Blocks while the metadata is downloaded.
    virtual vesk::Status refresh_firmware_metadata() = 0;
    virtual vesk::Result<std::vector<FirmwareUpdate>> get_firmware_updates() = 0;
    virtual vesk::Result<std::vector<FirmwareHistoryEntry>> get_firmware_history() = 0;
    // Starts installing on the service's own thread and returns at once.
    virtual vesk::Result<InstallEvents> start_firmware_install(const std::vector<FirmwareUpdate>& updates) = 0;

    // Where the service's coming onto the system can be seen; none where it
    // cannot.
    virtual std::shared_ptr<os_actions::ServicePresence> presence() { return nullptr; }
};

} // namespace os_actions::firmware
