#pragma once

// The modules the system back end has no service for yet, answering that
// they are unavailable on this device, so a pane shows its unavailable state
// instead of an error at every call.

#include <string>

#include "os_actions/printing.hpp"
#include "os_actions/tool_intent.hpp"

namespace system_backend {

// "Bluetooth is unavailable on this device".
std::string unavailable_text(std::string_view what);

class UnavailablePrinting final : public os_actions::printing::Printing {
public:
    vesk::Result<std::vector<os_actions::printing::PrintQueue>> queues() override;
    vesk::Result<std::vector<os_actions::printing::PrintJob>> jobs() override;
    vesk::Result<std::vector<os_actions::printing::DriverlessPrinter>> discover_driverless() override;
    vesk::Result<std::vector<os_actions::printing::Scanner>> scanners() override;
    vesk::Status add_driverless(const os_actions::printing::DriverlessPrinter& printer) override;
    vesk::Status set_default(const std::string& name) override;
    vesk::Status set_enabled(const std::string& name, bool enabled) override;
    vesk::Status remove_queue(const std::string& name) override;
    vesk::Status cancel_job(const std::string& id) override;
    vesk::Status retry_job(const std::string& id) override;
};

class UnavailableToolOpener final : public os_actions::tool_intent::ToolOpener {
public:
    vesk::Status open_tool(const os_actions::tool_intent::ToolIntent& intent) override;
};

} // namespace system_backend
