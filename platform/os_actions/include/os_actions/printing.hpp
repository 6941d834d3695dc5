#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/result.hpp"

// Print queues, jobs, driverless printers on the network, and scanners.
namespace os_actions::printing {

enum class QueueState : std::uint8_t {
    Ready = 0,
    Printing = 1,
    Paused = 2,
    Offline = 3,
};

struct PrinterSupply {
    std::string name;
    std::optional<std::uint8_t> level;  // percent
};

struct PrintQueue {
    // The queue's identifier ("Office_Laser"), which every request names.
    std::string name;
    // What the printer is called where it was set up ("Office Laser"); none
    // where nothing calls it anything but its queue name.
    std::optional<std::string> description;
    std::vector<std::string> reasons;
    std::optional<std::vector<PrinterSupply>> supplies;
    bool live_details = false;
    std::optional<std::string> message;
    bool is_default = false;
    bool accepting = true;
    QueueState state = QueueState::Ready;
};

// The name a person knows the queue by: its description, else its
// identifier.
inline const std::string& shown_name(const PrintQueue& queue)
{
    return queue.description ? *queue.description : queue.name;
}

enum class JobState : std::uint8_t {
    Waiting = 0,
    Held = 1,
    Printing = 2,
    Stopped = 3,
    Canceled = 4,
    Failed = 5,
    Completed = 6,
    Unknown = 7,
};

struct PrintJob {
    std::string id;
    std::string detail1;  // the document's title
    std::string detail2;  // who sent it
    std::string destination;
    std::vector<std::string> reasons;
    std::optional<std::uint32_t> completed;  // impressions
    std::optional<std::uint32_t> total;
    std::uint64_t size = 0;  // bytes
    std::optional<JobState> state;

    std::optional<std::uint8_t> progress_percent() const;
};

struct DriverlessPrinter {
    std::string key;  // the printer's IPP address
    std::string name;
    std::optional<std::string> detail;
};

struct Scanner {
    std::string device;
    std::string label;
};

class Printing {
public:
    virtual ~Printing() = default;
    virtual vesk::Result<std::vector<PrintQueue>> queues() = 0;
    virtual vesk::Result<std::vector<PrintJob>> jobs() = 0;
    // Blocks while browsing the network.
    virtual vesk::Result<std::vector<DriverlessPrinter>> discover_driverless() = 0;
    virtual vesk::Result<std::vector<Scanner>> scanners() = 0;
    virtual vesk::Status add_driverless(const DriverlessPrinter& printer) = 0;
    virtual vesk::Status set_default(const std::string& name) = 0;
    virtual vesk::Status set_enabled(const std::string& name, bool enabled) = 0;
    virtual vesk::Status remove_queue(const std::string& name) = 0;
    virtual vesk::Status cancel_job(const std::string& id) = 0;
    virtual vesk::Status retry_job(const std::string& id) = 0;
};

} // namespace os_actions::printing
