/*
 * Drives the CUPS implementation of Printing through its public calls. The fixture tests run
 * against a real scheduler of their own: they add the test printer, change something and read the
 * outcome back through queue() and job(). The other tests cover a scheduler that is absent, one
 * that never answers and one whose policy refuses the change. Error texts are compared in full, so
 * rewording a message in the implementation fails tests here.
 */
#include "base/testing/host_tools.hpp"
#include "base/testing/scoped_env.hpp"
#include "printing_cups/cups_printing.hpp"

#include <netinet/in.h>
#include <sys/socket.h>

#include <fstream>

#include <gtest/gtest.h>

#include "bounded_command/bounded_command.hpp"
#include "cups_peer.hpp"

namespace {

using namespace os_actions::printing;
using namespace std::chrono_literals;

// GoogleTest builds a new fixture object for each test, so each one starts with a new scheduler
// that has no queues and numbers its jobs from 1.
class CupsPrintingTest : public ::testing::Test {
protected:
    // A fatal failure in SetUp keeps the test body from running, so no test works against a
    // half-started peer.
    void SetUp() override { ASSERT_TRUE(peer.ready()); }

    std::optional<PrintQueue> queue(const std::string& name)
    {
        auto list = printing->queues();
        // The streamed text is evaluated only when the check fails, so error() is not asked of a
        // result that holds a list. After a failure the loop below sees an empty list.
        EXPECT_TRUE(list) << list.error().text;
        for (const auto& q : list.value_or(std::vector<PrintQueue>{}))
            if (q.name == name)
                return q;
        return std::nullopt;
    }
    // Answers nothing once a job is canceled or finished, as jobs() no longer lists it then; the
    // tests below use that as the sign that a job is over.
    std::optional<PrintJob> job(const std::string& id)
    {
        auto list = printing->jobs();
        EXPECT_TRUE(list) << list.error().text;
        for (const auto& j : list.value_or(std::vector<PrintJob>{}))
            if (j.id == id)
                return j;
        return std::nullopt;
    }
    void add_test_printer()
    {
        // The queue is called Test_Printer from here on, since a space cannot stand in a queue
        // name. An ASSERT in a helper leaves only the helper: the calling test goes on and fails
        // at its next check.
        auto added = printing->add_driverless(DriverlessPrinter{peer.printer_uri(), "Test Printer", std::nullopt});
        ASSERT_TRUE(added) << added.error().text;
    }
    // Submits a text file the way a user would, and answers the job id
    // ("Test_Printer-1"); `hold` keeps the job held until released.
    std::string print(bool hold = false)
    {
        auto file = peer.dir() / "job.txt";
        std::ofstream(file) << "hello from the test\n";
        // -h sends lp to the private scheduler, so a test leaves the machine's own queues alone.
        std::vector<std::string> args = {"-h", peer.server(), "-d", "Test_Printer", "-t", "Letter to print"};
        if (hold)
            args.insert(args.end(), {"-H", "hold"});
        args.push_back(file.string());
        // The test's own client of the CUPS server it started.
        vesk::testing::ScopedEnv client(vesk::testing::test_host_programs_variable, "lp");
        auto out = bounded_command::run(vesk::testing::host_tool_or_name("lp"), args, std::nullopt, bounded_command::default_output_cap, 30s);
        EXPECT_TRUE(out && out->exit_status == 0) << (out ? out->stderr_bytes : out.error().text);
        // "request id is Test_Printer-1 (1 file(s))"
        auto text = out ? out->stdout_bytes : std::string{};
        // Takes the word after "is ": in the example above start is 11 and end is 28, which leaves
        // the 14 characters of "Test_Printer-1". Without "is " the answer is empty and end is not
        // used.
        auto start = text.find("is ");
        auto end = text.find(' ', start + 3);
        return start == std::string::npos ? "" : text.substr(start + 3, end - start - 3);
    }

    // Has to stand before printing, whose initializer asks it for the server address.
    cups_testing::CupsPeer peer;
    std::shared_ptr<Printing> printing = printing_cups::make_cups_printing({.server = peer.server()});
};

TEST_F(CupsPrintingTest, AddsADriverlessPrinterWithItsLiveSupplies)
{
    EXPECT_TRUE(printing->queues().value().empty());
    add_test_printer();
    auto added = queue("Test_Printer");
    ASSERT_TRUE(added);
    // The name it was added under is what the scheduler calls it.
    EXPECT_EQ(added->description, "Test Printer");
    EXPECT_EQ(added->state, QueueState::Ready);
    EXPECT_TRUE(added->accepting);
    EXPECT_TRUE(added->reasons.empty());
    EXPECT_FALSE(added->is_default);
    // ippeveprinter reports a toner and a waste tank through printer-supply.
    EXPECT_TRUE(added->live_details);
    ASSERT_TRUE(added->supplies);
    std::vector<std::pair<std::string, std::optional<std::uint8_t>>> supplies;
    for (const auto& supply : *added->supplies)
        supplies.emplace_back(supply.name, supply.level);
    // Looks for one supply among several, since the waste tank is listed too; name and level must
    // match together.
    EXPECT_THAT(supplies, ::testing::Contains(std::pair<std::string, std::optional<std::uint8_t>>("Black Toner", 75)));

    struct Case {
        DriverlessPrinter printer;
        std::string error;
    };
    // Some rows break two rules and so fix which is reported. The first repeats both name and
    // address, and the name is named. "Test/Printer" becomes the taken Test_Printer, and that is
    // said although nothing answers at its address either. "Second name" is free, so there the
    // address is what counts as already added.
    const Case refused[] = {
        {{peer.printer_uri(), "Test Printer", std::nullopt}, "A printer named Test_Printer already exists"},
        {{peer.printer_uri(), "Second name", std::nullopt}, "Second name has already been added"},
        {{"ipp://127.0.0.1:9/ipp/print", "Gone", std::nullopt}, "No driverless printer answers at ipp://127.0.0.1:9/ipp/print"},
        {{"file:///dev/null", "Local file", std::nullopt}, "file:///dev/null is not the address of a driverless printer"},
        {{"socket://127.0.0.1:9100", "Raw", std::nullopt}, "socket://127.0.0.1:9100 is not the address of a driverless printer"},
        {{"ipp://127.0.0.1:9/other", "Test/Printer", std::nullopt}, "A printer named Test_Printer already exists"},
        {{peer.printer_uri(), "", std::nullopt}, "A printer needs a name"},
    };
    for (const auto& [printer, error] : refused) {
        auto result = printing->add_driverless(printer);
        ASSERT_FALSE(result) << printer.key;
        EXPECT_EQ(result.error().text, error) << printer.key;
    }
}

TEST_F(CupsPrintingTest, PausesResumesAndMakesTheDefault)
{
    add_test_printer();
    // Each change is read back through a new listing, so what is checked is the scheduler's state
    // and not only the answer of the call.
    ASSERT_TRUE(printing->set_enabled("Test_Printer", false));
    auto paused = queue("Test_Printer");
    EXPECT_EQ(paused->state, QueueState::Paused);
    EXPECT_THAT(paused->reasons, ::testing::Contains("paused"));
    // Asking for what is already so succeeds at once.
    EXPECT_TRUE(printing->set_enabled("Test_Printer", false));
    ASSERT_TRUE(printing->set_enabled("Test_Printer", true));
    EXPECT_EQ(queue("Test_Printer")->state, QueueState::Ready);
    EXPECT_TRUE(printing->set_enabled("Test_Printer", true));

    ASSERT_TRUE(printing->set_default("Test_Printer"));
    EXPECT_TRUE(queue("Test_Printer")->is_default);
    EXPECT_TRUE(printing->set_default("Test_Printer"));

    // All three calls run before the loop starts, as they fill its list; they can share one
    // because they answer the same type.
    for (auto& error : {printing->set_default("Nope"), printing->set_enabled("Nope", true), printing->remove_queue("Nope")})
        EXPECT_EQ(error.error().text, "No printer queue named Nope");
}

TEST_F(CupsPrintingTest, PrintsCancelsRetriesAndRemoves)
{
    add_test_printer();
    // A paused queue keeps a job waiting, so it can be canceled.
    ASSERT_TRUE(printing->set_enabled("Test_Printer", false));
    // The first job of a new scheduler, hence number 1.
    auto waiting = print();
    ASSERT_EQ(waiting, "Test_Printer-1");
    auto listed = job(waiting);
    ASSERT_TRUE(listed);
    EXPECT_EQ(listed->state, JobState::Waiting);
    EXPECT_EQ(listed->destination, "Test_Printer");
    EXPECT_EQ(listed->detail1, "Letter to print");
    EXPECT_GT(listed->size, 0u);
    ASSERT_TRUE(printing->cancel_job(waiting));
    // The job leaves the list at once. Canceling it again succeeds, because it already is what was
    // asked for; a job that was printed answers with an error instead, as checked further down.
    EXPECT_FALSE(job(waiting));
    EXPECT_TRUE(printing->cancel_job(waiting));

    // A held job is released by a retry and then printed.
    ASSERT_TRUE(printing->set_enabled("Test_Printer", true));
    auto held = print(true);
    ASSERT_TRUE(job(held));
    EXPECT_EQ(job(held)->state, JobState::Held);
    ASSERT_TRUE(printing->retry_job(held));
    // The scheduler prints after retry_job has returned, so both checks are polled. The document
    // in the spool folder shows that the job reached the printer and did not just vanish from the
    // list; the canceled job cannot have left it, as its queue was paused.
    EXPECT_TRUE(vesk::testing::eventually([&] { return !job(held); }));
    EXPECT_TRUE(vesk::testing::eventually([&] { return !std::filesystem::is_empty(peer.printed()); }));
    EXPECT_EQ(printing->cancel_job(held).error().text, "Print job Test_Printer-2 has already finished");
    // Three ways to name no job: an unused number in a known queue, number 2 under a queue it does
    // not belong to, and text without the dash that parse_job_id looks for.
    EXPECT_EQ(printing->retry_job("Test_Printer-7").error().text, "No print job Test_Printer-7");
    EXPECT_EQ(printing->cancel_job("Other-2").error().text, "No print job Other-2");
    EXPECT_EQ(printing->cancel_job("nonsense").error().text, "No print job nonsense");

    // Made the default first, so the removal is tried on a default queue.
    ASSERT_TRUE(printing->set_default("Test_Printer"));
    ASSERT_TRUE(printing->remove_queue("Test_Printer"));
    EXPECT_TRUE(printing->queues().value().empty());
    EXPECT_EQ(printing->remove_queue("Test_Printer").error().text, "No printer queue named Test_Printer");
}

TEST_F(CupsPrintingTest, DiscoveryLeavesOutConfiguredQueues)
{
    add_test_printer();
    // Without a DNS-SD service there is nothing to browse, and the answer
    // says so instead of an empty list.
    auto found = printing->discover_driverless();
    // Both outcomes are accepted, as it depends on the machine whether Avahi runs. A list must not
    // offer the address already added; an error must be exactly this one.
    if (found) {
        for (const auto& printer : *found)
            EXPECT_NE(printer.key, peer.printer_uri());
    } else {
        EXPECT_EQ(found.error().text, "Printers on the network cannot be looked for: no DNS-SD service (Avahi) is running");
    }
}

// No scheduler answers at the address: printing is absent, said as such
// and not as a service that did not answer.
TEST(CupsAbsent, EveryCallSaysPrintingIsUnavailable)
{
    // Nothing listens on a port just found free, so the connection is refused at once and no time
    // limit comes into play.
    auto port = vesk::testing::free_port();
    auto printing = printing_cups::make_cups_printing({.server = fmt::format("127.0.0.1:{}", port)});
    const std::string absent = "Printing is unavailable on this device";
    EXPECT_EQ(printing->queues().error().kind, vesk::ErrorKind::Absent);
    EXPECT_EQ(printing->queues().error().text, absent);
    EXPECT_EQ(printing->jobs().error().text, absent);
    EXPECT_EQ(printing->discover_driverless().error().text, absent);
    EXPECT_EQ(printing->set_default("Office").error().text, absent);
    EXPECT_EQ(printing->set_enabled("Office", false).error().text, absent);
    EXPECT_EQ(printing->remove_queue("Office").error().text, absent);
    EXPECT_EQ(printing->cancel_job("Office-1").error().text, absent);
    EXPECT_EQ(printing->retry_job("Office-1").error().text, absent);
    // Nothing answers at the printer's address either, yet the missing scheduler is what gets
    // reported.
    EXPECT_EQ(printing->add_driverless({"ipp://127.0.0.1:9/ipp/print", "Office", std::nullopt}).error().text, absent);
}

// A scheduler that takes the connection and never answers: a real cupsd
// does not do that on purpose, so a listening socket stands in for it.
TEST(CupsHung, ACallEndsAtItsLimit)
{
    int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    // The kernel completes connections for a listening socket even if accept is never called, so
    // the client connects, sends its request and waits.
    ASSERT_EQ(::listen(listener, 4), 0);
    // addr was bound with port 0, which lets the kernel choose one; getsockname writes the chosen
    // port back, in network byte order, hence the ntohs below.
    socklen_t len = sizeof addr;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);
    // The short limit keeps the test quick. Connecting succeeds here, so it is the wait for the
    // answer that has to end the call.
    auto printing = printing_cups::make_cups_printing(
        {.server = fmt::format("127.0.0.1:{}", ntohs(addr.sin_port)), .answer_limit = 300ms});
    // Checked only after the listener is closed, since a failing ASSERT would leave the test
    // before the close.
    auto result = printing->queues();
    ::close(listener);
    ASSERT_FALSE(result);
    // The counterpart of CupsAbsent: a scheduler that took the connection is there but late, so
    // the kind must be TimedOut and not Absent.
    EXPECT_EQ(result.error().kind, vesk::ErrorKind::TimedOut);
    EXPECT_EQ(result.error().text, "The printing service did not answer in time");
}

} // namespace

// A failed listing and an unlisted queue both answer nothing, which never equals an expected
// state, so the comparison below fails in either case.
std::optional<QueueState> queue_state_of(Printing& printing, const std::string& name)
{
    for (const auto& queue : printing.queues().value_or(std::vector<PrintQueue>{}))
        if (queue.name == name)
            return queue.state;
    return std::nullopt;
}

// A scheduler that lets only a printer administrator pause or remove a
// queue: the refusal is reported, nothing prompts for a password.
TEST(CupsRefusing, AdministratorOnlyChangesAreRefused)
{
    // The block names only pausing and deleting. Adding a printer stays open to everyone, which
    // the test needs to get its queue in the first place.
    cups_testing::CupsPeer peer("  <Limit Pause-Printer CUPS-Delete-Printer>\n    AuthType Basic\n"
                                "    Require user no-such-administrator\n  </Limit>\n");
    ASSERT_TRUE(peer.ready());
    auto printing = printing_cups::make_cups_printing({.server = peer.server()});
    ASSERT_TRUE(printing->add_driverless({peer.printer_uri(), "Test Printer", std::nullopt}));
    const std::string refused = "CUPS allows this only to a printer administrator";
    EXPECT_EQ(printing->set_enabled("Test_Printer", false).error().text, refused);
    EXPECT_EQ(printing->remove_queue("Test_Printer").error().text, refused);
    // The refused calls changed nothing: the queue is still listed and not paused.
    EXPECT_EQ(queue_state_of(*printing, "Test_Printer"), QueueState::Ready);
}
