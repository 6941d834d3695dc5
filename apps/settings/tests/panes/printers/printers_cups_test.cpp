// The Printers pane against a real CUPS scheduler of the test's own, with
// an IPP Everywhere printer behind it: each action is held at a gate on its
// way to the scheduler while the pane goes on synchronising, and ends with
// what the scheduler answered, read back from the scheduler itself.

#ifdef VESK_TEST_WITH_CUPS

#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "base/testing/host_tools.hpp"
#include "base/testing/scoped_env.hpp"
#include "bounded_command/bounded_command.hpp"
#include "cups_peer.hpp"
#include "held_printing.hpp"
#include "panes/printers/printers_model.hpp"
#include "printers_fixture.hpp"
#include "printing_cups/cups_printing.hpp"

namespace {

using printers_fixture::HeldPrinting;
using printers_fixture::Op;
using settings::OperationStatus;
namespace printing = os_actions::printing;

class PrintersOnRealCups : public ::testing::Test {
public:
    void SetUp() override
    {
        ASSERT_TRUE(peer.ready());
        // The same printer twice, under its address and its name: the
        // scheduler takes one queue per address.
        std::string by_name = peer.printer_uri();
        by_name.replace(by_name.find("127.0.0.1"), 9, "localhost");
        const std::pair<std::string, const char*> queues[] = {{peer.printer_uri(), "Test Printer"},
                                                              {by_name, "Spare Printer"}};
        for (const auto& [uri, name] : queues) {
            auto added = cups->add_driverless({uri, name, std::nullopt});
            ASSERT_TRUE(added) << added.error().text;
        }
        // A paused queue keeps a job waiting, so it can be canceled.
        ASSERT_TRUE(cups->set_enabled("Test_Printer", false));
        ASSERT_EQ(submit_job(), "Test_Printer-1");
        cells.attach_command_cell(app.commands);
        cells.attach_status_cell(app.status);
        model = std::make_unique<settings::panes::PrintersModel>(settings::panes::PrinterBackend(held));
        settle();
    }
    void TearDown() override { held->gate().open(); }

    // Sends a text file to the test printer as a person would; answers the
    // job id.
    std::string submit_job()
    {
        auto file = peer.dir() / "letter.txt";
        std::ofstream(file) << "hello from the test\n";
        // The test's own client of the CUPS server it started.
        vesk::testing::ScopedEnv client(vesk::testing::test_host_programs_variable, "lp");
        auto out = bounded_command::run(vesk::testing::host_tool_or_name("lp"), {"-h", peer.server(), "-d", "Test_Printer", file.string()},
                                        std::nullopt, bounded_command::default_output_cap, std::chrono::seconds(30));
        EXPECT_TRUE(out && out->exit_status == 0) << (out ? out->stderr_bytes : out.error().text);
        // "request id is Test_Printer-1 (1 file(s))"
        auto text = out ? out->stdout_bytes : std::string{};
        auto start = text.find("is ");
        auto end = text.find(' ', start + 3);
        return start == std::string::npos ? "" : text.substr(start + 3, end - start - 3);
    }

    void sync() { model->sync(form, cells, now); }
    void settle()
    {
        for (int round = 0; round < 20; ++round) {
            ASSERT_TRUE(model->wait_for_workers(printers_fixture::worker_limit));
            sync();
            if (!model->refreshing() && !model->discovering() && !model->acting())
                return;
        }
        FAIL() << "the workers kept starting";
    }

    std::optional<printing::PrintQueue> scheduler_queue(const std::string& name)
    {
        for (auto& queue : cups->queues().value_or(std::vector<printing::PrintQueue>{}))
            if (queue.name == name)
                return queue;
        return std::nullopt;
    }
    bool scheduler_lists_job(const std::string& id)
    {
        auto jobs = cups->jobs().value_or(std::vector<printing::PrintJob>{});
        return std::ranges::find(jobs, id, &printing::PrintJob::id) != jobs.end();
    }

    cups_testing::CupsPeer peer;
    // The scheduler as the test sees it, and as the pane sees it.
    std::shared_ptr<printing::Printing> cups = printing_cups::make_cups_printing({.server = peer.server()});
    std::shared_ptr<HeldPrinting> held = std::make_shared<HeldPrinting>(cups);
    printers_fixture::AppCells app;
    settings::panes::FrameCells cells;
    collab_doc::Document form;
    settings::panes::PrintersModel::Clock::time_point now{};
    std::unique_ptr<settings::panes::PrintersModel> model;
};

TEST_F(PrintersOnRealCups, EachActionIsHeldOffTheInterfaceThreadAndEndsWithTheSchedulersAnswer)
{
    struct Case {
        const char* name;
        Op operation;
        // Done to the scheduler behind the pane's back first.
        std::function<void(PrintersOnRealCups&)> before;
        OperationStatus outcome;
        std::function<void(PrintersOnRealCups&)> after;
    };
    auto done = [](const Op& op, std::string text) {
        return OperationStatus::succeeded(printers_fixture::key_of(op), std::move(text));
    };
    const Op cancel{Op::CancelJob{"Test_Printer-1"}};
    const Op resume{Op::SetEnabled{"Test_Printer", true}};
    const Op pause{Op::SetEnabled{"Test_Printer", false}};
    const Op make_default{Op::SetDefault{"Test_Printer"}};
    const Op gone{Op::SetEnabled{"Spare_Printer", false}};
    const Op remove{Op::Remove{"Test_Printer"}};
    const Case cases[] = {
        {"cancel a waiting job", cancel, {}, done(cancel, "Print job Test_Printer-1 canceled."),
         [](PrintersOnRealCups& t) { EXPECT_FALSE(t.scheduler_lists_job("Test_Printer-1")); }},
        {"resume", resume, {}, done(resume, "Test Printer resumed."),
         [](PrintersOnRealCups& t) {
             EXPECT_EQ(t.scheduler_queue("Test_Printer")->state, printing::QueueState::Ready);
         }},
        {"pause", pause, {}, done(pause, "Test Printer paused."),
         [](PrintersOnRealCups& t) {
             EXPECT_EQ(t.scheduler_queue("Test_Printer")->state, printing::QueueState::Paused);
         }},
        {"make default", make_default, {}, done(make_default, "Test Printer is now the default printer."),
         [](PrintersOnRealCups& t) { EXPECT_TRUE(t.scheduler_queue("Test_Printer")->is_default); }},
        {"a queue removed behind the pane's back", gone,
         [](PrintersOnRealCups& t) { ASSERT_TRUE(t.cups->remove_queue("Spare_Printer")); },
         OperationStatus::failed(printers_fixture::key_of(gone), "No printer queue named Spare_Printer"),
         [](PrintersOnRealCups& t) {
             EXPECT_EQ(t.model->status_line(), "No printer queue named Spare_Printer");
             EXPECT_EQ(t.model->queues().size(), 1u);
         }},
        {"remove", remove, {}, done(remove, "Test Printer removed."),
         [](PrintersOnRealCups& t) {
             EXPECT_FALSE(t.scheduler_queue("Test_Printer"));
             EXPECT_TRUE(t.model->queues().empty());
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        held->gate().close();
        if (c.before)
            c.before(*this);
        app.accept(c.operation);
        sync();
        ASSERT_TRUE(held->gate().wait_for_caller()) << "the call was made on the interface thread";
        // The pane goes on while the scheduler has not been asked yet.
        sync();
        EXPECT_EQ(app.status.get(), OperationStatus::pending(printers_fixture::key_of(c.operation)));
        EXPECT_TRUE(model->acting());

        held->gate().open();
        settle();
        EXPECT_EQ(app.status.get(), c.outcome);
        c.after(*this);
    }
    EXPECT_EQ(held->gate().on_interface_thread(), 0);
}

} // namespace

#endif
