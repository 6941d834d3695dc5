/*
 * Manages print queues, jobs, driverless printers and scanners on a simulated machine. Queues are
 * addressed by name and jobs by id, both plain strings, so the compiler cannot catch a mix-up. A
 * printer is added from a whole DriverlessPrinter value, the type that discovery returns.
 */
#pragma once

#include <memory>

#include "os_actions/printing.hpp"

namespace sim {
class Machine;
}

namespace os_actions::printing {

class SimPrinting final : public Printing {
public:
    explicit SimPrinting(std::shared_ptr<sim::Machine> machine);
    vesk::Result<std::vector<PrintQueue>> queues() override;
    vesk::Result<std::vector<PrintJob>> jobs() override;
    vesk::Result<std::vector<DriverlessPrinter>> discover_driverless() override;
    vesk::Result<std::vector<Scanner>> scanners() override;
    vesk::Status add_driverless(const DriverlessPrinter& printer) override;
    vesk::Status set_default(const std::string& name) override;
    vesk::Status set_enabled(const std::string& name, bool enabled) override;
    vesk::Status remove_queue(const std::string& name) override;
    vesk::Status cancel_job(const std::string& id) override;
    vesk::Status retry_job(const std::string& id) override;

private:
    std::shared_ptr<sim::Machine> machine_;
};

} // namespace os_actions::printing
