#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "os_actions/printing.hpp"

// How the scheduler's and the printers' IPP attributes become the printing
// records. Pure functions, kept apart from the conversation so they can be
// checked against recorded values.
namespace printing_cups::detail {

// IPP "printer-state": 3 idle, 4 processing, 5 stopped.
os_actions::printing::QueueState queue_state(int printer_state, const std::vector<std::string>& reasons);

// IPP "job-state": 3 pending to 9 completed.
std::optional<os_actions::printing::JobState> job_state(std::optional<int> value);
bool job_active(std::optional<os_actions::printing::JobState> state);

// IPP says "none" when there is no reason; the records hold none then.
std::vector<std::string> reasons_of(std::vector<std::string> reasons);

// Supplies from IPP Everywhere's "printer-supply" values and their
// descriptions; none when the printer reported no supply.
std::optional<std::vector<os_actions::printing::PrinterSupply>> supplies_from_printer_supply(
    const std::vector<std::string>& values, const std::vector<std::string>& descriptions);
// Supplies from the CUPS "marker-names" and "marker-levels" attributes.
std::optional<std::vector<os_actions::printing::PrinterSupply>> supplies_from_markers(
    const std::vector<std::string>& names, const std::vector<int>& levels);

// The queue a printer's name becomes: the scheduler refuses spaces, control
// characters and / \ ? ' " # in a queue name, and reads "@" as a server.
std::string queue_name_for(std::string_view printer_name);

// "Office-12" names job 12 of the queue Office.
struct JobRef {
    std::string queue;
    int number = 0;
};
std::optional<JobRef> parse_job_id(std::string_view id);
std::string job_id(std::string_view queue, int number);

// The queue name at the end of a scheduler's printer or class address.
std::string queue_of_uri(std::string_view uri);

} // namespace printing_cups::detail
