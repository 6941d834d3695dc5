/*
 * Passes printing calls through to a shared service object and hands its results and errors back
 * untouched. The constructor settles which object that is, so the forwarding methods can
 * dereference service_ without testing it. Copies of a backend share that one object.
 */
#include "panes/printers/printer_backend.hpp"

#include "os_actions/unavailable.hpp"

namespace settings::panes {

PrinterBackend::PrinterBackend(std::shared_ptr<os_actions::printing::Printing> service)
    : service_(service ? std::move(service) : std::make_shared<os_actions::UnavailablePrinting>())
{
}

vesk::Result<std::vector<PrintQueue>> PrinterBackend::queues() const { return service_->queues(); }
vesk::Result<std::vector<PrintJob>> PrinterBackend::jobs() const { return service_->jobs(); }
vesk::Result<std::vector<DriverlessPrinter>> PrinterBackend::discover_driverless() const
{
    return service_->discover_driverless();
}
vesk::Result<std::vector<Scanner>> PrinterBackend::scanners() const { return service_->scanners(); }
vesk::Status PrinterBackend::add_driverless(const DriverlessPrinter& printer) const
{
    return service_->add_driverless(printer);
}
vesk::Status PrinterBackend::set_default(const std::string& name) const { return service_->set_default(name); }
vesk::Status PrinterBackend::set_enabled(const std::string& name, bool enabled) const
{
    return service_->set_enabled(name, enabled);
}
vesk::Status PrinterBackend::remove_queue(const std::string& name) const { return service_->remove_queue(name); }
vesk::Status PrinterBackend::cancel_job(const std::string& id) const { return service_->cancel_job(id); }
vesk::Status PrinterBackend::retry_job(const std::string& id) const { return service_->retry_job(id); }

} // namespace settings::panes
