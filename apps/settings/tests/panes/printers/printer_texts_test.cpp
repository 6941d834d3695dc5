/*
 * Hands print queues, jobs and state keywords built in memory to the functions that word them for
 * the Printers page, and compares the exact strings that come back. No printing system takes part,
 * and each case sets just the fields it is about. Two tests share the queue line: one covers the
 * default mark, acceptance, reasons and messages, the other what is dropped because the queue's
 * state already says it. The job test checks the progress line and the offered actions on the same
 * job, so wording and actions are held to one reading of its state.
 */
#include "panes/printers/printer_texts.hpp"

#include <gtest/gtest.h>

namespace {

namespace texts = settings::panes::printer_texts;
using os_actions::printing::JobState;
using os_actions::printing::PrinterSupply;
using settings::panes::PrintJob;
using settings::panes::PrintQueue;

TEST(PrinterTexts, SizesInKilobytesRoundUpAndMegabytesWithOneDecimal)
{
    // The cases sit on the edges. 1025 bytes is one over a kilobyte and rounds up to 2 KB; 1048575
    // is one short of a megabyte and stays at 1024 KB; 3844112 / 1048576 is about 3.67, shown as
    // 3.7 MB.
    const std::vector<std::pair<std::uint64_t, std::string>> cases = {
        {0, "0 KB"}, {1, "1 KB"}, {1024, "1 KB"}, {1025, "2 KB"}, {1048575, "1024 KB"},
        {1048576, "1.0 MB"}, {3145728, "3.0 MB"}, {3844112, "3.7 MB"},
    };
    for (const auto& [bytes, text] : cases)
        EXPECT_EQ(texts::size_text(bytes), text) << bytes;
}

// A job is named by its printer as the page shows it, then its number; an
// id of another form is kept whole rather than cut wrongly.
TEST(PrinterTexts, AJobIsNamedByItsPrinterAndNumber)
{
    struct Case {
        std::string id;
        std::string destination;
        std::string title;
    };
    // Only digits count as a job number, either after the job's own destination and a hyphen or as
    // the whole id. An empty rest, a word such as "draft" or another queue's prefix leaves the id
    // uncut.
    const Case cases[] = {
        {"Office_Laser-112", "Office_Laser", "Office Laser \u00b7 job 112"},
        {"Office_Laser-", "Office_Laser", "Office Laser \u00b7 Office_Laser-"},
        {"Office_Laser-draft", "Office_Laser", "Office Laser \u00b7 Office_Laser-draft"},
        {"Home-7", "Office_Laser", "Office Laser \u00b7 Home-7"},
        {"112", "Office_Laser", "Office Laser \u00b7 job 112"},
    };
    for (const auto& [id, destination, title] : cases) {
        PrintJob job;
        job.id = id;
        job.destination = destination;
        EXPECT_EQ(texts::job_title(job, "Office Laser"), title) << id;
    }
}

TEST(PrinterTexts, QueueStateLineAndSupplies)
{
    auto queue = [](bool is_default, bool accepting, std::vector<std::string> reasons,
                    std::optional<std::string> message) {
        PrintQueue q;
        q.is_default = is_default;
        q.accepting = accepting;
        q.reasons = std::move(reasons);
        q.message = std::move(message);
        return q;
    };
    // A message wins over a reason, and either one replaces the text about accepting jobs. "none"
    // counts as no reason. A queue that is not the default starts with "Configured" only when
    // there is a reason or message to show; otherwise the acceptance text stands alone.
    const std::vector<std::pair<PrintQueue, std::string>> lines = {
        {queue(true, true, {}, std::nullopt), "Default \u00b7 accepting jobs"},
        {queue(false, true, {"none"}, std::nullopt), "Accepting jobs"},
        {queue(false, false, {}, std::nullopt), "Not accepting new jobs"},
        {queue(true, true, {"media-empty-warning"}, std::nullopt), "Default \u00b7 Out of paper"},
        {queue(false, true, {"toner-low"}, "Load paper in tray 1"), "Configured \u00b7 Load paper in tray 1"},
    };
    for (const auto& [q, text] : lines)
        EXPECT_EQ(texts::queue_state_line(q), text);

    // One queue is changed step by step. Missing live details decide the text first; after that,
    // supplies that were never reported and an empty list of supplies read differently.
    PrintQueue q;
    q.live_details = false;
    EXPECT_EQ(texts::supply_text(q), "Live IPP details unavailable");
    q.live_details = true;
    EXPECT_EQ(texts::supply_text(q), "Supply levels not reported by this printer");
    q.supplies = std::vector<PrinterSupply>{};
    EXPECT_EQ(texts::supply_text(q), "Supplies: none installed");
    // A supply without a level stays in the list and says so, so that it cannot be mistaken for
    // one at 0%.
    q.supplies = std::vector<PrinterSupply>{{"Black", 64}, {"Waste", std::nullopt}};
    EXPECT_EQ(texts::supply_text(q), "Supplies: Black 64% \u00b7 Waste \u2014 level not reported");
}

TEST(PrinterTexts, TheLineDoesNotRepeatTheState)
{
    using os_actions::printing::QueueState;
    struct Case {
        const char* name;
        QueueState state;
        std::vector<std::string> reasons;
        std::optional<std::string> message;
        std::string line;
    };
    // A reason or message that only names the state is left out, whatever its capitals, and the
    // line falls back to the acceptance text. Other reasons survive: "paused" with "toner-low"
    // leaves "Toner is low".
    const Case cases[] = {
        {"paused reason", QueueState::Paused, {"paused"}, std::nullopt, "Default \u00b7 accepting jobs"},
        {"paused message", QueueState::Paused, {"none"}, "Paused", "Default \u00b7 accepting jobs"},
        {"paused with another reason", QueueState::Paused, {"paused", "toner-low"}, std::nullopt,
         "Default \u00b7 Toner is low"},
        {"offline", QueueState::Offline, {"offline"}, std::nullopt, "Default \u00b7 accepting jobs"},
        {"ready with a message", QueueState::Ready, {}, "Warming up", "Default \u00b7 Warming up"},
    };
    for (const auto& c : cases) {
        PrintQueue q;
        q.is_default = true;
        q.accepting = true;
        q.state = c.state;
        q.reasons = c.reasons;
        q.message = c.message;
        EXPECT_EQ(texts::queue_state_line(q), c.line) << c.name;
    }
}

TEST(PrinterTexts, StateKeywordsReadAsWords)
{
    // The endings -error, -warning and -report are not shown. The last case reads as its own
    // keyword with spaces for hyphens and a capital first letter.
    for (auto [keyword, text] : {std::pair{"media-empty-error", "Out of paper"}, std::pair{"job-printing", "Printing now"},
                                 std::pair{"cover-open-warning", "The cover is open"},
                                 std::pair{"fuser-over-temp-report", "Fuser over temp"}})
        EXPECT_EQ(texts::reason_text(keyword), text) << keyword;
}

TEST(PrinterTexts, JobProgressAndOfferedActions)
{
    struct Case {
        std::optional<JobState> state;
        std::optional<std::uint32_t> completed, total;
        std::vector<std::string> reasons;
        std::string line;
        bool retry, cancel;
    };
    // A percentage needs both counts and a total above zero: 3 of 12 gives 25%, while 0 of 0 gives
    // only the completed count. A total without a completed count is treated as no progress
    // reported. Reasons come last, and "none" adds nothing.
    const std::vector<Case> cases = {
        {std::nullopt, std::nullopt, std::nullopt, {}, "State not reported \u00b7 Page progress not reported", false, true},
        {JobState::Printing, 3, 12, {"job-printing"}, "Printing \u00b7 3 of 12 impressions \u00b7 25% \u00b7 Printing now",
         false, true},
        {JobState::Stopped, 0, 0, {"none"}, "Stopped \u00b7 0 impressions completed", true, true},
        {JobState::Failed, 2, std::nullopt, {}, "Failed \u00b7 2 impressions completed", true, false},
        {JobState::Canceled, std::nullopt, 4, {}, "Canceled \u00b7 Page progress not reported", true, false},
        {JobState::Completed, 4, 4, {}, "Completed \u00b7 4 of 4 impressions \u00b7 100%", false, false},
        {JobState::Unknown, std::nullopt, std::nullopt, {}, "Unknown state \u00b7 Page progress not reported", false,
         false},
    };
    for (const auto& c : cases) {
        PrintJob job;
        job.state = c.state;
        job.completed = c.completed;
        job.total = c.total;
        job.reasons = c.reasons;
        EXPECT_EQ(texts::job_progress_line(job), c.line);
        // Retry is offered for stopped, failed and canceled jobs, cancel for printing and stopped
        // ones, so a stopped job has both. A job with no state can still be canceled, but one
        // whose state is Unknown offers neither.
        EXPECT_EQ(texts::job_offers_retry(job), c.retry) << c.line;
        EXPECT_EQ(texts::job_offers_cancel(job), c.cancel) << c.line;
    }
}

} // namespace
