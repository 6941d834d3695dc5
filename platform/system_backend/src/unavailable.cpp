/*
 * Stands in for printing and for opening system tools where a device has neither: each method
 * ignores its arguments, touches nothing and fails with one fixed sentence. The sentences come
 * from unavailable_text.
 */
#include "system_backend/unavailable.hpp"

#include <fmt/format.h>

namespace system_backend {

// "Printing" gives "Printing is unavailable on this device", so `what` must be a singular subject
// that can open a sentence.
std::string unavailable_text(std::string_view what) { return fmt::format("{} is unavailable on this device", what); }

namespace {

vesk::Error none(std::string_view what) { return vesk::Error{unavailable_text(what)}; }

// Shares its name with the namespace os_actions::printing. Before `::` the compiler looks only for
// namespaces and types, so printing::PrintQueue still resolves, while none(printing) finds this
// constant.
constexpr std::string_view printing = "Printing";
constexpr std::string_view tools = "Opening system tools";

} // namespace

using namespace os_actions;
using vesk::Result;
using vesk::Status;

Result<std::vector<printing::PrintQueue>> UnavailablePrinting::queues() { return std::unexpected(none(printing)); }
Result<std::vector<printing::PrintJob>> UnavailablePrinting::jobs() { return std::unexpected(none(printing)); }
Result<std::vector<printing::DriverlessPrinter>> UnavailablePrinting::discover_driverless()
{
    return std::unexpected(none(printing));
}
Result<std::vector<printing::Scanner>> UnavailablePrinting::scanners() { return std::unexpected(none(printing)); }
Status UnavailablePrinting::add_driverless(const printing::DriverlessPrinter&) { return std::unexpected(none(printing)); }
Status UnavailablePrinting::set_default(const std::string&) { return std::unexpected(none(printing)); }
Status UnavailablePrinting::set_enabled(const std::string&, bool) { return std::unexpected(none(printing)); }
Status UnavailablePrinting::remove_queue(const std::string&) { return std::unexpected(none(printing)); }
Status UnavailablePrinting::cancel_job(const std::string&) { return std::unexpected(none(printing)); }
Status UnavailablePrinting::retry_job(const std::string&) { return std::unexpected(none(printing)); }

Status UnavailableToolOpener::open_tool(const tool_intent::ToolIntent&) { return std::unexpected(none(tools)); }

} // namespace system_backend
