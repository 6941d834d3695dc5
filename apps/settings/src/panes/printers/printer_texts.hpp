#pragma once

// The sentences the Printers pane shows for a queue and a job.

#include <cstdint>
#include <string>
#include <string_view>

#include "panes/printers/printer_backend.hpp"

namespace settings::panes::printer_texts {

// A state keyword of the printing system as a person reads it:
// "media-empty-error" as "Out of paper", an unknown one as its words.
std::string reason_text(std::string_view keyword);
// "Ready", "Printing", "Paused", "Offline".
std::string queue_state_label(const PrintQueue& queue);
// "Default · accepting jobs", or the printer's message or first reason.
std::string queue_state_line(const PrintQueue& queue);
// "Supplies: Black 64% · Cyan 22%" and the like.
std::string supply_text(const PrintQueue& queue);

std::string job_state_label(const PrintJob& job);
// "3.0 MB" from 1 MiB up, else whole KiB rounded up ("1 KB", "0 KB").
std::string size_text(std::uint64_t bytes);
// "Office Laser · job 112": the printer by the name its row shows, then
// the job's number where the job's id is the printer's queue and a number.
std::string job_title(const PrintJob& job, std::string_view printer_shown);
// "Quarterly report.pdf · 471 KB · ada".
std::string job_detail_line(const PrintJob& job);
// "Printing · 3 of 12 impressions · 25% · Printing now".
std::string job_progress_line(const PrintJob& job);
// Which of Retry and Cancel the job's state offers.
bool job_offers_retry(const PrintJob& job);
bool job_offers_cancel(const PrintJob& job);

} // namespace settings::panes::printer_texts
