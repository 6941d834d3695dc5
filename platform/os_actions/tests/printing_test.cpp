/*
 * Exercises the simulated printing backend: queues, jobs, scanners and the discovery of driverless
 * printers. A JSON state is loaded into a simulated machine, SimPrinting changes it, and the tests
 * then read the queues and jobs again to see the effect. Queues and jobs influence each other, so
 * several checks look at one after changing the other. Refusals are compared by their exact text,
 * and the last test goes through a file to show that a change is kept.
 */
#include "os_actions/printing.hpp"

#include <functional>

#include <gtest/gtest.h>

#include "sim/machine.hpp"
#include "sim/testing.hpp"
#include "sim_backend/printing.hpp"

namespace {

using namespace os_actions::printing;

// The first driverless printer has the same address as the Office queue and the second has no
// queue, which is the difference discovery must notice. Office owns two of the three jobs, one
// running and one finished.
constexpr std::string_view printing_fixture = R"({
  "printing": {
    "default": "Office",
    "queues": [
      {"name": "Office", "uri": "ipp://office.local/ipp/print", "reasons": ["none"], "live_details": true,
       "supplies": [{"name": "Black toner", "level": 38}, {"name": "Drum"}], "accepting": true},
      {"name": "Home_Inkjet", "reasons": ["paused"], "paused": true, "accepting": false,
       "message": "Paused by ada"},
      {"name": "Lab", "online": false, "reasons": ["offline-report"]}
    ],
    "jobs": [
      {"id": "Office-12", "title": "Report.pdf", "user": "ada", "destination": "Office", "state": "processing",
       "completed": 3, "total": 12, "size": 482133, "reasons": ["job-printing"]},
      {"id": "Home_Inkjet-4", "title": "Photo.jpg", "user": "ada", "destination": "Home_Inkjet", "state": "stopped",
       "size": 2100000, "reasons": ["printer-stopped"]},
      {"id": "Office-9", "title": "Old.pdf", "user": "bob", "destination": "Office", "state": "completed",
       "completed": 2, "total": 2, "size": 1000}
    ],
    "driverless": [
      {"key": "ipp://office.local/ipp/print", "name": "Office"},
      {"key": "ipp://hall.local/ipp/print", "name": "Hall Printer / 2F", "detail": "IPP Everywhere",
       "supplies": [{"name": "Black", "level": 80}]}
    ]
  },
  "scanners": {"devices": [{"device": "airscan:e0:Hall", "label": "Hall Scanner"}]}
})";

class PrintingTest : public ::testing::Test {
protected:
    std::shared_ptr<sim::Machine> machine = sim::testing::machine_from(printing_fixture);
    // Built from machine, so it has to be declared after it.
    SimPrinting printing{machine};

    // Fetches the queues again at each call, so a test sees the effect of its last change. An
    // unknown name fails the test but still returns a default queue, so the checks after it run
    // on.
    PrintQueue queue(const std::string& name)
    {
        auto list = printing.queues().value();
        for (const auto& q : list)
            if (q.name == name)
                return q;
        ADD_FAILURE() << name;
        return {};
    }
    // Works like queue() for jobs. Finished and cancelled jobs are found as well, since they stay
    // in the list.
    PrintJob job(const std::string& id)
    {
        auto list = printing.jobs().value();
        for (const auto& j : list)
            if (j.id == id)
                return j;
        ADD_FAILURE() << id;
        return {};
    }
};

TEST_F(PrintingTest, QueuesJobsAndScanners)
{
    auto office = queue("Office");
    EXPECT_TRUE(office.is_default);
    // The queue's own entry does not say that it is printing; its job Office-12, in state
    // "processing", does. Once that job is cancelled, the queue reads as Ready.
    EXPECT_EQ(office.state, QueueState::Printing);
    ASSERT_TRUE(office.supplies.has_value());
    EXPECT_EQ((*office.supplies)[0].level, std::optional<std::uint8_t>(38));
    // The drum has no level in the fixture and must come out as unknown, not as empty.
    EXPECT_FALSE((*office.supplies)[1].level.has_value());
    EXPECT_EQ(queue("Home_Inkjet").state, QueueState::Paused);
    EXPECT_EQ(queue("Home_Inkjet").message, "Paused by ada");
    EXPECT_EQ(queue("Lab").state, QueueState::Offline);
    // Lab lists no supplies, which is reported as no answer and not as an empty list.
    EXPECT_FALSE(queue("Lab").supplies.has_value());

    auto report = job("Office-12");
    EXPECT_EQ(report.detail1, "Report.pdf");
    EXPECT_EQ(report.state, JobState::Printing);
    // 3 of 12 pages are done, so 25 %.
    EXPECT_EQ(report.progress_percent(), std::optional<std::uint8_t>(25));
    // This job has no page counts, so there is nothing to work out a percentage from.
    EXPECT_FALSE(job("Home_Inkjet-4").progress_percent().has_value());

    auto scanners = printing.scanners().value();
    ASSERT_EQ(scanners.size(), 1u);
    EXPECT_EQ(scanners[0].label, "Hall Scanner");
}

TEST_F(PrintingTest, DiscoveryOffersOnlyPrintersWithoutAQueue)
{
    auto found = printing.discover_driverless().value();
    // Office is left out because a queue already uses its address.
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].name, "Hall Printer / 2F");
    ASSERT_TRUE(printing.add_driverless(found[0]));
    // Characters that do not fit a queue name become underscores one by one: the space, slash and
    // space in "Hall Printer / 2F" give three in a row.
    auto hall = queue("Hall_Printer___2F");
    EXPECT_EQ(hall.state, QueueState::Ready);
    EXPECT_TRUE(printing.discover_driverless().value().empty());
    // found still holds the entry from before, so adding it again reaches the check for a name
    // already in use.
    EXPECT_EQ(printing.add_driverless(found[0]).error().text, "A printer named Hall_Printer___2F already exists");
}

TEST_F(PrintingTest, PauseResumeDefaultAndRemove)
{
    ASSERT_TRUE(printing.set_enabled("Home_Inkjet", true));
    EXPECT_EQ(queue("Home_Inkjet").state, QueueState::Ready);
    ASSERT_TRUE(printing.set_enabled("Office", false));
    EXPECT_EQ(queue("Office").state, QueueState::Paused);
    // Disabling a queue both pauses it and stops it from taking jobs, so enabling it has to undo
    // both.
    EXPECT_FALSE(queue("Office").accepting);
    ASSERT_TRUE(printing.set_default("Lab"));
    EXPECT_TRUE(queue("Lab").is_default);
    // There is one default at a time: choosing Lab takes the mark away from Office.
    EXPECT_FALSE(queue("Office").is_default);
    ASSERT_TRUE(printing.remove_queue("Office"));
    EXPECT_EQ(printing.queues().value().size(), 2u);
    // Removing Office also drops its two jobs, leaving only the one for Home_Inkjet.
    EXPECT_EQ(printing.jobs().value().size(), 1u);
}

TEST_F(PrintingTest, CancelAndRetryJobs)
{
    ASSERT_TRUE(printing.cancel_job("Office-12"));
    // A cancelled job stays in the list with its new state, which is what makes the retry below
    // possible.
    EXPECT_EQ(job("Office-12").state, JobState::Canceled);
    ASSERT_TRUE(printing.cancel_job("Office-12"));  // already cancelled: at once
    EXPECT_EQ(queue("Office").state, QueueState::Ready);
    // A cancelled job can be printed again, as the print server allows.
    ASSERT_TRUE(printing.retry_job("Office-12"));
    EXPECT_EQ(job("Office-12").state, JobState::Waiting);
    // Its queue is paused and refuses jobs until resumed.
    EXPECT_EQ(printing.retry_job("Home_Inkjet-4").error().text, "Home_Inkjet is not accepting jobs");
    // Resuming makes the queue accept jobs again, so the same retry now passes.
    ASSERT_TRUE(printing.set_enabled("Home_Inkjet", true));
    ASSERT_TRUE(printing.retry_job("Home_Inkjet-4"));
    EXPECT_EQ(job("Home_Inkjet-4").state, JobState::Waiting);
}

// One call that must fail; what names the case when it does not fail as expected.
struct PrintingRefusal {
    const char* what;
    std::function<vesk::Status(SimPrinting&)> call;
    std::string error;
};

TEST_F(PrintingTest, RefusesUnknownQueuesJobsAndPrinters)
{
    // The job cases depend on the fixture's states: Office-9 is completed, so there is nothing to
    // cancel, and Office-12 is still printing, so there is nothing to retry.
    const PrintingRefusal cases[] = {
        {"default", [](SimPrinting& p) { return p.set_default("Nope"); }, "No printer queue named Nope"},
        {"enable", [](SimPrinting& p) { return p.set_enabled("Nope", true); }, "No printer queue named Nope"},
        {"remove", [](SimPrinting& p) { return p.remove_queue("Nope"); }, "No printer queue named Nope"},
        {"cancel", [](SimPrinting& p) { return p.cancel_job("X-1"); }, "No print job X-1"},
        {"cancel done", [](SimPrinting& p) { return p.cancel_job("Office-9"); },
         "Print job Office-9 has already finished"},
        {"retry running", [](SimPrinting& p) { return p.retry_job("Office-12"); },
         "Print job Office-12 is not stopped, held, canceled or failed"},
        {"add unknown", [](SimPrinting& p) { return p.add_driverless({"ipp://x.local", "X", {}}); },
         "No driverless printer answers at ipp://x.local"},
    };
    for (const auto& c : cases) {
        auto status = c.call(printing);
        // Stops at the first call that is accepted, since there would be no error to read on the
        // next line.
        ASSERT_FALSE(status) << c.what;
        EXPECT_EQ(status.error().text, c.error) << c.what;
    }
    // Without a printing section the queues cannot be read at all, while missing scanners are
    // simply an empty list.
    SimPrinting none(sim::testing::machine_from("{}"));
    EXPECT_EQ(none.queues().error().text, "CUPS is not running");
    EXPECT_TRUE(none.scanners().value().empty());
}

TEST(PrintingState, RemovedQueueStaysRemovedAfterARestart)
{
    sim::testing::TempDir dir;
    auto file = dir.path() / "state.json";
    // The backend is a temporary that is gone at the end of this statement, so the next one has to
    // take the state from the file.
    ASSERT_TRUE(SimPrinting(sim::testing::machine_in_file(printing_fixture, file)).remove_queue("Lab"));
    SimPrinting again(sim::Machine::open(file, sim::Delays::none()).value());
    // Three queues were in the fixture, and Lab is still missing after opening the file again.
    EXPECT_EQ(again.queues().value().size(), 2u);
}

} // namespace
