#pragma once

// Modules that answer that they are unavailable on this device: for a back
// end with no service behind a module, and for a pane built without
// services, so a pane shows its unavailable state instead of an error at
// every call.

#include <optional>
#include <string>
#include <vector>

#include "base/service_failure.hpp"
#include "os_actions/bluez.hpp"
#include "os_actions/printing.hpp"
#include "os_actions/tool_intent.hpp"

namespace os_actions {

// The failure of every call of the module of the service `names` names,
// whatever the call returns: the service is absent.
struct Unavailable {
    vesk::ServiceNames names;

    template <typename T>
    operator vesk::Result<T>() const
    {
        return std::unexpected(vesk::unreachable_error(names, vesk::ErrorKind::Absent));
    }
};

class UnavailableBluez final : public bluez::Bluez {
public:
    vesk::Result<std::vector<bluez::BluetoothDevice>> devices() override { return none; }
    vesk::Result<bool> is_powered() override { return none; }
    vesk::Result<bool> is_scanning() override { return none; }
    vesk::Status set_powered(bool) override { return none; }
    vesk::Status start_scan() override { return none; }
    vesk::Status stop_scan() override { return none; }
    vesk::Result<std::optional<std::string>> pair(const std::string&) override { return none; }
    vesk::Status cancel_pairing(const std::string&) override { return none; }
    vesk::Status connect(const std::string&) override { return none; }
    vesk::Status disconnect(const std::string&) override { return none; }
    vesk::Status set_trusted(const std::string&, bool) override { return none; }
    vesk::Status set_alias(const std::string&, const std::string&) override { return none; }
    vesk::Status forget(const std::string&) override { return none; }

private:
    static constexpr Unavailable none{vesk::services::bluetooth};
};

class UnavailablePrinting final : public printing::Printing {
public:
    vesk::Result<std::vector<printing::PrintQueue>> queues() override { return none; }
    vesk::Result<std::vector<printing::PrintJob>> jobs() override { return none; }
    vesk::Result<std::vector<printing::DriverlessPrinter>> discover_driverless() override { return none; }
    vesk::Result<std::vector<printing::Scanner>> scanners() override { return none; }
    vesk::Status add_driverless(const printing::DriverlessPrinter&) override { return none; }
    vesk::Status set_default(const std::string&) override { return none; }
    vesk::Status set_enabled(const std::string&, bool) override { return none; }
    vesk::Status remove_queue(const std::string&) override { return none; }
    vesk::Status cancel_job(const std::string&) override { return none; }
    vesk::Status retry_job(const std::string&) override { return none; }

private:
    static constexpr Unavailable none{vesk::services::printing};
};

class UnavailableToolOpener final : public tool_intent::ToolOpener {
public:
    vesk::Status open_tool(const tool_intent::ToolIntent&) override { return none; }

private:
    static constexpr Unavailable none{vesk::services::desktop_tools};
};

} // namespace os_actions
