#pragma once

// The Printers pane's way to the printing system: a stateless object whose
// operations forward one to one to the services' printing module. Without
// that module it forwards to the service layer's unavailable printing, so
// every call fails with a sentence saying so.

#include <memory>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "os_actions/printing.hpp"

namespace settings::panes {

using os_actions::printing::DriverlessPrinter;
using os_actions::printing::PrintJob;
using os_actions::printing::PrintQueue;
using os_actions::printing::Scanner;

class PrinterBackend {
public:
    explicit PrinterBackend(std::shared_ptr<os_actions::printing::Printing> service);

    vesk::Result<std::vector<PrintQueue>> queues() const;
    vesk::Result<std::vector<PrintJob>> jobs() const;
    vesk::Result<std::vector<DriverlessPrinter>> discover_driverless() const;
    vesk::Result<std::vector<Scanner>> scanners() const;
    vesk::Status add_driverless(const DriverlessPrinter& printer) const;
    vesk::Status set_default(const std::string& name) const;
    vesk::Status set_enabled(const std::string& name, bool enabled) const;
    vesk::Status remove_queue(const std::string& name) const;
    vesk::Status cancel_job(const std::string& id) const;
    vesk::Status retry_job(const std::string& id) const;

private:
    std::shared_ptr<os_actions::printing::Printing> service_;
};

} // namespace settings::panes
