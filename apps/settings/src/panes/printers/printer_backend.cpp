#include "panes/printers/printer_backend.hpp"

namespace settings::panes {

namespace {

constexpr std::string_view no_service = "Printing is not available on this device.";

} // namespace

#define VESK_PRINTING_FORWARD(call)        \
    if (!service_)                         \
        return vesk::fail(std::string(no_service)); \
    return service_->call

vesk::Result<std::vector<PrintQueue>> PrinterBackend::queues() const { VESK_PRINTING_FORWARD(queues()); }
vesk::Result<std::vector<PrintJob>> PrinterBackend::jobs() const { VESK_PRINTING_FORWARD(jobs()); }
vesk::Result<std::vector<DriverlessPrinter>> PrinterBackend::discover_driverless() const
{
    VESK_PRINTING_FORWARD(discover_driverless());
}
vesk::Result<std::vector<Scanner>> PrinterBackend::scanners() const { VESK_PRINTING_FORWARD(scanners()); }
vesk::Status PrinterBackend::add_driverless(const DriverlessPrinter& printer) const
{
    VESK_PRINTING_FORWARD(add_driverless(printer));
}
vesk::Status PrinterBackend::set_default(const std::string& name) const { VESK_PRINTING_FORWARD(set_default(name)); }
vesk::Status PrinterBackend::set_enabled(const std::string& name, bool enabled) const
{
    VESK_PRINTING_FORWARD(set_enabled(name, enabled));
}
vesk::Status PrinterBackend::remove_queue(const std::string& name) const { VESK_PRINTING_FORWARD(remove_queue(name)); }
vesk::Status PrinterBackend::cancel_job(const std::string& id) const { VESK_PRINTING_FORWARD(cancel_job(id)); }
vesk::Status PrinterBackend::retry_job(const std::string& id) const { VESK_PRINTING_FORWARD(retry_job(id)); }

#undef VESK_PRINTING_FORWARD

} // namespace settings::panes
