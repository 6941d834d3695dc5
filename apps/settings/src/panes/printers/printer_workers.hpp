#pragma once

// Reading the printing system and browsing the network may block, so each
// runs on a one-shot worker thread that sends exactly one message over its
// own channel. The pane drains the channel without blocking in its
// synchronisation; a pane that goes first drops the result with the channel.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "panes/printers/printer_backend.hpp"

namespace settings::panes {

// What one status worker read, each part a list or the error.
struct PrinterStatusSnapshot {
    vesk::Result<std::vector<PrintQueue>> queues;
    vesk::Result<std::vector<PrintJob>> jobs;
};

// The scanner probe takes seconds (it asks every scanner driver), so it
// reads on a worker of its own and never holds up the printers.
using ScannerResult = vesk::Result<std::vector<Scanner>>;

using DiscoveryResult = vesk::Result<std::vector<DriverlessPrinter>>;

// The receiving end of one worker's channel.
template <typename T>
class WorkerReceiver {
public:
    struct Channel;

    explicit WorkerReceiver(std::shared_ptr<Channel> channel) : channel_(std::move(channel)) {}
    // The message, once the worker has sent it; never blocks.
    std::optional<T> try_receive();
    // Waits up to `limit` for the message; answers whether it is there.
    bool wait(std::chrono::milliseconds limit) const;

private:
    std::shared_ptr<Channel> channel_;
};

using StatusReceiver = WorkerReceiver<PrinterStatusSnapshot>;
using DiscoveryReceiver = WorkerReceiver<DiscoveryResult>;
using ScannerReceiver = WorkerReceiver<ScannerResult>;

// Start a thread named "vesk-printer-status" (queues, then jobs),
// "vesk-scanners" (scanners) or "vesk-printer-discovery" (driverless
// printers). After sending, the
// worker calls `wake` so the user-interface thread comes round to show the
// result. The error is the system's text when the thread cannot start.
vesk::Result<StatusReceiver> start_status_worker(const PrinterBackend& backend, std::function<void()> wake);
vesk::Result<ScannerReceiver> start_scanner_worker(const PrinterBackend& backend, std::function<void()> wake);
vesk::Result<DiscoveryReceiver> start_discovery_worker(const PrinterBackend& backend, std::function<void()> wake);

} // namespace settings::panes
