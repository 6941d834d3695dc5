#pragma once

// A small printing system for the Printers pane's tests: two queues whose
// names differ only in a space and a hyphen, a paused queue, jobs in the
// states that offer different actions, a driverless printer and a scanner.

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "actions/operation_encoding.hpp"
#include "operation_status.hpp"
#include "os_actions/printing.hpp"
#include "panes/shared/device_local_frame.hpp"
#include "sim/state_json.hpp"
#include "sim/testing.hpp"

namespace printers_fixture {

inline constexpr std::string_view machine_text = R"({
  "printing": {
    "default": "Office Laser",
    "queues": [
      {"name": "Office Laser", "uri": "ipp://laser-a.local:631/ipp/print", "reasons": ["none"],
       "live_details": true, "supplies": [{"name": "Black", "level": 40}], "accepting": true,
       "paused": false, "online": true},
      {"name": "Office-Laser", "uri": "ipp://laser-b.local:631/ipp/print", "reasons": ["none"],
       "live_details": true, "supplies": [{"name": "Black", "level": 80}], "accepting": true,
       "paused": false, "online": true},
      {"name": "Garage", "uri": "ipp://garage.local:631/ipp/print", "reasons": ["paused"],
       "live_details": false, "accepting": false, "paused": true, "online": true}
    ],
    "jobs": [
      {"id": "Office Laser-7", "title": "Letter.pdf", "user": "ada", "destination": "Office Laser",
       "state": "pending", "total": 2, "size": 2048, "reasons": ["none"]},
      {"id": "Office-Laser-7", "title": "Poster.pdf", "user": "sam", "destination": "Office-Laser",
       "state": "stopped", "completed": 0, "total": 1, "size": 3145728, "reasons": ["media-empty-error"]}
    ],
    "driverless": [
      {"key": "ipp://hall.local:631/ipp/print", "name": "Hall Printer", "detail": "Hallway"}
    ]
  },
  "scanners": {"devices": [{"device": "airscan:e0:Desk", "label": "Desk Scanner"}]}
})";

using Op = settings::actions::PrinterOperation;

// The seed machine with the fixture's printing system in place of its own.
inline std::shared_ptr<sim::Machine> printers_machine()
{
    auto machine = sim::testing::machine_from(sim::Machine::seed_text());
    auto fixture = sim::Json::parse(machine_text);
    auto replaced = machine->change("test.printers", [&](sim::Json& state) -> vesk::Status {
        state["printing"] = fixture["printing"];
        state["scanners"] = fixture["scanners"];
        return {};
    });
    EXPECT_TRUE(replaced);
    return machine;
}

inline std::string key_of(const Op& operation)
{
    return settings::actions::operation_key(settings::actions::printer_operation_id, operation);
}

// The application's side of the cells: it publishes a command with Pending,
// as it does when it accepts an operation.
struct AppCells {
    settings::CommandCell commands{settings::DeviceLocalCommand::none()};
    settings::StatusCell status{settings::OperationStatus::idle()};

    void accept(const Op& operation)
    {
        status.publish(settings::OperationStatus::pending(key_of(operation)));
        commands.publish(settings::DeviceLocalCommand{operation});
    }
    // Pending with only the key, as while the user clicks in the pane.
    void pending(const Op& operation) { status.publish(settings::OperationStatus::pending(key_of(operation))); }
};

inline constexpr std::chrono::seconds worker_limit{20};

// A printing system whose every read fails in one way; the scanners, which
// another program lists, answer `scanners` when given.
class FailingPrinting final : public os_actions::printing::Printing {
public:
    explicit FailingPrinting(vesk::Error error,
                             std::optional<std::vector<os_actions::printing::Scanner>> scanners = std::nullopt)
        : error_(std::move(error)), scanners_(std::move(scanners))
    {
    }
    vesk::Result<std::vector<os_actions::printing::PrintQueue>> queues() override { return fail(); }
    vesk::Result<std::vector<os_actions::printing::PrintJob>> jobs() override { return fail(); }
    vesk::Result<std::vector<os_actions::printing::DriverlessPrinter>> discover_driverless() override { return fail(); }
    vesk::Result<std::vector<os_actions::printing::Scanner>> scanners() override
    {
        if (scanners_)
            return *scanners_;
        return fail();
    }
    vesk::Status add_driverless(const os_actions::printing::DriverlessPrinter&) override { return fail(); }
    vesk::Status set_default(const std::string&) override { return fail(); }
    vesk::Status set_enabled(const std::string&, bool) override { return fail(); }
    vesk::Status remove_queue(const std::string&) override { return fail(); }
    vesk::Status cancel_job(const std::string&) override { return fail(); }
    vesk::Status retry_job(const std::string&) override { return fail(); }

private:
    std::unexpected<vesk::Error> fail() const { return std::unexpected(error_); }
    vesk::Error error_;
    std::optional<std::vector<os_actions::printing::Scanner>> scanners_;
};

} // namespace printers_fixture
