/*
 * Drives the printers model by hand against a simulated machine, with no window. Work enters by
 * two routes, an operation accepted in the application's cells or a button's boolean set in the
 * form document, and a sync lets the model take it up; workers carry it out and later syncs bring
 * the results in. Checks then set what the model and the status cell say beside what the simulated
 * printing service reports when asked directly. Time is a plain value that a test moves forward
 * itself, so the periodic reading stays still unless it is the thing being tested.
 */
#include "panes/printers/printers_model.hpp"

#include <algorithm>
#include <set>

#include <gtest/gtest.h>

#include "base/service_failure.hpp"
#include "os_actions/printing.hpp"
#include "panes/shared/form_fields.hpp"
#include "panes/printers/printer_keys.hpp"
#include "printers_fixture.hpp"
#include "sim/state_json.hpp"
#include "sim/testing.hpp"
#include "sim_backend/printing.hpp"

namespace {

using namespace printers_fixture;
using settings::OperationStatus;
using settings::panes::PrinterBackend;
using settings::panes::PrintersModel;
using os_actions::printing::QueueState;
namespace fields = settings::panes::fields;
namespace keys = settings::panes::printer_keys;

// The members are public because the lambdas in a case table reach them through a
// PrintersModelTest reference, and a test's derived class may not use protected members that way.
class PrintersModelTest : public ::testing::Test {
public:
    // The cells are attached before the first sync, and the constructor settles so that a test
    // body starts with the first reading in place. A fatal failure in here keeps GoogleTest from
    // running the body.
    PrintersModelTest()
    {
        cells.attach_command_cell(app.commands);
        cells.attach_status_cell(app.status);
        settle();
    }

    void sync() { model.sync(form, cells, now); }

    // Synchronises until every worker has reported and no other started.
    void settle()
    {
        // One round is not enough: an action is followed by a new reading, which needs a wait and
        // a sync of its own. Twenty rounds bound the loop, so a model that keeps starting work
        // fails the test instead of hanging it.
        for (int round = 0; round < 20; ++round) {
            ASSERT_TRUE(model.wait_for_workers(worker_limit));
            sync();
            if (!model.refreshing() && !model.discovering() && !model.acting())
                return;
        }
        FAIL() << "the workers kept starting";
    }

    // The application accepts the operation; the pane runs to its outcome.
    OperationStatus run(const Op& operation)
    {
        app.accept(operation);
        sync();
        settle();
        return app.status.get();
    }

    void click(const std::string& key)
    {
        fields::put_bool(form, key, true);
        sync();
        settle();
    }

    // Asks the service rather than the model, so a stale list in the model cannot hide a wrong
    // result. ASSERT macros do not compile in a function that returns a value, so a missing queue
    // is recorded with ADD_FAILURE and an empty queue returned.
    os_actions::printing::PrintQueue live_queue(const std::string& name)
    {
        auto queues = printing->queues().value();
        for (auto& queue : queues)
            if (queue.name == name)
                return queue;
        ADD_FAILURE() << "no queue " << name;
        return {};
    }
    std::vector<std::string> live_queue_names()
    {
        std::vector<std::string> names;
        auto queues = printing->queues().value();
        for (auto& queue : queues)
            names.push_back(queue.name);
        return names;
    }
    std::optional<os_actions::printing::JobState> live_job_state(const std::string& id)
    {
        auto jobs = printing->jobs().value();
        for (auto& job : jobs)
            if (job.id == id)
                return job.state;
        return std::nullopt;
    }

    // Members are built in the order written, and that order matters: the service needs the
    // machine, and the model at the end needs the service. The model is also destroyed first,
    // while the cells and the form still exist.
    std::shared_ptr<sim::Machine> machine = sim::testing::machine_from(machine_text);
    std::shared_ptr<os_actions::printing::Printing> printing =
        std::make_shared<os_actions::printing::SimPrinting>(machine);
    AppCells app;
    settings::panes::FrameCells cells;
    collab_doc::Document form;
    PrintersModel::Clock::time_point now{};
    PrintersModel model{PrinterBackend(printing)};
};

const OperationStatus completed(const Op& operation, std::string message)
{
    return OperationStatus::succeeded(key_of(operation), std::move(message));
}

TEST(PrinterKeys, NamesThatASlugWouldMergeGetKeysOfTheirOwn)
{
    // Office~20Laser is spelled like the escaped form of Office Laser, so the escape sign itself
    // must be escaped to keep the two apart. Other pairs differ in a separator, in case or in a
    // trailing space.
    const std::vector<std::string> names = {"Office Laser", "Office-Laser", "Office_Laser", "office laser",
                                            "Office~20Laser", "Office Laser ", "Bür\u00f6", "B\u00fcr\u00f6 "};
    std::set<std::string> ids;
    for (const auto& name : names) {
        auto id = keys::item_id(name);
        EXPECT_TRUE(std::ranges::all_of(id, [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '~'; }))
            << id;
        ids.insert(id);
    }
    EXPECT_EQ(ids.size(), names.size());
    // A space or hyphen becomes a tilde and its hex code: the space is 20 and the hyphen 2d, so
    // Office-Laser-7 becomes Office~2dLaser~2d7.
    EXPECT_EQ(keys::queue_key("default", "Office Laser"), "settings.printers.default.Office~20Laser");
    EXPECT_EQ(keys::job_key("cancel", "Office-Laser-7"), "settings.printers.job.cancel.Office~2dLaser~2d7");
}

TEST_F(PrintersModelTest, FirstSnapshotFillsTheLists)
{
    ASSERT_EQ(model.queues().size(), 3u);
    EXPECT_EQ(model.queues()[0].name, "Office Laser");
    EXPECT_EQ(model.queues()[1].name, "Office-Laser");
    EXPECT_EQ(model.jobs().size(), 2u);
    EXPECT_EQ(model.scanners().size(), 1u);
    EXPECT_EQ(model.status_line(), std::nullopt);
}

// Every operation on one of two queues whose names a slug would merge acts
// on the one it names, and completes with the pane's sentence.
TEST_F(PrintersModelTest, OperationsActOnTheQueueTheyNameOnly)
{
    struct Case {
        Op operation;
        std::string said;
        std::function<void(PrintersModelTest&)> expect;
    };
    // The cases share one machine and run in this order: the retry puts the job back to waiting,
    // the cancel then ends that same job, and the removal comes last because the earlier cases
    // need the queue.
    const std::vector<Case> cases = {
        {Op{Op::SetDefault{"Office-Laser"}}, "Office-Laser is now the default printer.",
         [](PrintersModelTest& t) {
             EXPECT_TRUE(t.live_queue("Office-Laser").is_default);
             EXPECT_FALSE(t.live_queue("Office Laser").is_default);
         }},
        {Op{Op::RetryJob{"Office-Laser-7"}}, "Print job Office-Laser-7 sent to print again.",
         [](PrintersModelTest& t) {
             EXPECT_EQ(t.live_job_state("Office-Laser-7"), os_actions::printing::JobState::Waiting);
         }},
        {Op{Op::CancelJob{"Office-Laser-7"}}, "Print job Office-Laser-7 canceled.",
         [](PrintersModelTest& t) {
             EXPECT_EQ(t.live_job_state("Office-Laser-7"), os_actions::printing::JobState::Canceled);
             EXPECT_EQ(t.live_job_state("Office Laser-7"), os_actions::printing::JobState::Waiting);
         }},
        {Op{Op::SetEnabled{"Office-Laser", false}}, "Office-Laser paused.",
         [](PrintersModelTest& t) {
             EXPECT_EQ(t.live_queue("Office-Laser").state, QueueState::Paused);
             EXPECT_NE(t.live_queue("Office Laser").state, QueueState::Paused);
         }},
        {Op{Op::Remove{"Office-Laser"}}, "Office-Laser removed.",
         [](PrintersModelTest& t) {
             EXPECT_EQ(t.live_queue_names(), (std::vector<std::string>{"Office Laser", "Garage"}));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(key_of(c.operation));
        EXPECT_EQ(run(c.operation), completed(c.operation, c.said));
        c.expect(*this);
    }
}

TEST_F(PrintersModelTest, ButtonsActOnTheQueueTheyBelongTo)
{
    click(keys::queue_key("default", "Office-Laser"));
    EXPECT_TRUE(live_queue("Office-Laser").is_default);
    EXPECT_FALSE(live_queue("Office Laser").is_default);
    // The press is answered in the page's strip.
    EXPECT_EQ(model.status_line(), "Office-Laser is now the default printer.");

    click(keys::queue_key("pause", "Office Laser"));
    EXPECT_EQ(live_queue("Office Laser").state, QueueState::Paused);
    EXPECT_NE(live_queue("Office-Laser").state, QueueState::Paused);
    click(keys::queue_key("resume", "Office Laser"));
    EXPECT_NE(live_queue("Office Laser").state, QueueState::Paused);

    // Remove asks first; only the confirmation removes.
    click(keys::queue_key("remove", "Office Laser"));
    EXPECT_EQ(model.removal_pending(), "Office Laser");
    EXPECT_EQ(live_queue_names().size(), 3u);
    click(keys::queue_key("confirm_remove", "Office Laser"));
    EXPECT_EQ(live_queue_names(), (std::vector<std::string>{"Office-Laser", "Garage"}));
    EXPECT_EQ(model.removal_pending(), std::nullopt);
}

// A toggle would fail here: Garage starts paused, so a toggle would resume it on the first case,
// where paused_after expects true. The first two cases depend on the starting states and the last
// two on what those left behind, so the order counts.
TEST_F(PrintersModelTest, SetEnabledSetsTheStateItNames)
{
    struct Case {
        std::string name;
        bool enabled;
        bool paused_after;
    };
    // Asking for the state in force succeeds and changes nothing; asking
    // for the other state sets it.
    const std::vector<Case> cases = {
        {"Garage", false, true},
        {"Office Laser", true, false},
        {"Garage", true, false},
        {"Office Laser", false, true},
    };
    for (const auto& c : cases) {
        Op operation{Op::SetEnabled{c.name, c.enabled}};
        SCOPED_TRACE(key_of(operation));
        EXPECT_EQ(run(operation), completed(operation, c.name + (c.enabled ? " resumed." : " paused.")));
        EXPECT_EQ(live_queue(c.name).state == QueueState::Paused, c.paused_after);
    }
}

TEST_F(PrintersModelTest, AnOutcomeCompletesOnlyItsOwnOperation)
{
    // The application awaits a removal; the user makes another queue the
    // default meanwhile.
    const Op remove{Op::Remove{"Office-Laser"}};
    // This marks the removal as awaited without handing the model a command, so the three queues
    // counted below show that nothing was removed yet.
    app.pending(remove);
    click(keys::queue_key("default", "Office-Laser"));
    EXPECT_TRUE(live_queue("Office-Laser").is_default);
    EXPECT_EQ(app.status.get(), OperationStatus::pending(key_of(remove)));
    EXPECT_EQ(live_queue_names().size(), 3u);

    // The removal itself completes it.
    click(keys::queue_key("confirm_remove", "Office-Laser"));
    EXPECT_EQ(app.status.get(), completed(remove, "Office-Laser removed."));
}

TEST_F(PrintersModelTest, RequestsForItemsNotListedYetAreDecidedByAFreshRead)
{
    // A job the system took after the pane's last read.
    ASSERT_TRUE(machine->change("test.add_job", [](sim::Json& state) -> vesk::Status {
        state["printing"]["jobs"].push_back(sim::Json{{"id", "Office Laser-8"}, {"title", "New.pdf"},
                                                      {"user", "ada"}, {"destination", "Office Laser"},
                                                      {"state", "pending"}, {"size", 10}});
        return {};
    }));
    // No sync runs between adding the job and this request, so the model's own list cannot know
    // the job; success here needs a new reading.
    const Op cancel{Op::CancelJob{"Office Laser-8"}};
    EXPECT_EQ(run(cancel), completed(cancel, "Print job Office Laser-8 canceled."));
    EXPECT_EQ(live_job_state("Office Laser-8"), os_actions::printing::JobState::Canceled);

    // One that is gone by the time of the read fails with a sentence.
    const Op gone{Op::CancelJob{"Office Laser-99"}};
    auto status = run(gone);
    EXPECT_EQ(status, OperationStatus::failed(key_of(gone), "That print job is no longer listed. Refresh and try again."));
    // The name has two spaces between its words, one more than a real queue has, so a lookup that
    // tidied names would wrongly find that queue.
    const Op no_queue{Op::SetDefault{"Office  Laser"}};
    EXPECT_EQ(run(no_queue),
              OperationStatus::failed(key_of(no_queue), "That printer is no longer listed. Refresh and try again."));
}

TEST_F(PrintersModelTest, RefreshAndDiscoverEndWithAnOutcome)
{
    const Op refresh{Op::Refresh{}};
    EXPECT_EQ(run(refresh), OperationStatus::succeeded(key_of(refresh), "Printers refreshed."));

    const Op discover{Op::Discover{}};
    EXPECT_EQ(run(discover), OperationStatus::succeeded(key_of(discover), "Found 1 printer on the network."));
    ASSERT_EQ(model.driverless().size(), 1u);
    EXPECT_EQ(model.driverless()[0].name, "Hall Printer");

    // Just the jobs call fails, so the message carries a prefix to say which part of the reading
    // is missing. The discovery failure further down comes back without a prefix.
    machine->fail_call("printing.jobs", "scheduler not responding");
    EXPECT_EQ(run(refresh), OperationStatus::failed(key_of(refresh), "Jobs: scheduler not responding"));
    // The old job list stays; the attention line names the part that failed.
    EXPECT_EQ(model.jobs().size(), 2u);
    EXPECT_EQ(model.status_line(), "Jobs: scheduler not responding");
    machine->clear_faults();

    machine->fail_call("printing.discover_driverless", "network browsing is off");
    EXPECT_EQ(run(discover), OperationStatus::failed(key_of(discover), "network browsing is off"));
    EXPECT_EQ(model.status_line(), "network browsing is off");
}

// Printers that could not be read are said by the kind of the failure: an
// absent printing service is unavailable, not one that did not answer.
TEST(PrintersUnread, TheSentenceFollowsTheKindOfTheFailure)
{
    using vesk::ErrorKind;
    struct Case {
        vesk::Error error;
        std::string said;
    };
    const Case cases[] = {
        {vesk::unreachable_error(vesk::services::printing, ErrorKind::Absent), "Printing is unavailable on this device"},
        {vesk::unreachable_error(vesk::services::printing, ErrorKind::TimedOut),
         "The printing service did not answer in time"},
        {vesk::Error("Bad Request"), "The printers could not be read: Bad Request"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.said);
        // Each case has a model of its own, outside the fixture, since the backend must fail from
        // the first reading. That reading starts with the model, so waiting once and then syncing
        // once is enough to see its error.
        PrintersModel model{PrinterBackend(std::make_shared<FailingPrinting>(c.error))};
        collab_doc::Document form;
        settings::panes::FrameCells cells;
        ASSERT_TRUE(model.wait_for_workers(worker_limit));
        model.sync(form, cells, PrintersModel::Clock::time_point{});
        ASSERT_TRUE(model.queues_unread());
        EXPECT_EQ(*model.queues_unread(), c.said);
    }
}

TEST_F(PrintersModelTest, AddingADiscoveredPrinterMakesItAQueue)
{
    click(std::string(keys::discover));
    ASSERT_EQ(model.driverless().size(), 1u);
    click(keys::add_key("ipp://hall.local:631/ipp/print"));
    EXPECT_EQ(live_queue_names(), (std::vector<std::string>{"Office Laser", "Office-Laser", "Garage", "Hall_Printer"}));
    EXPECT_TRUE(model.driverless().empty());
    EXPECT_EQ(model.queues().size(), 4u);
}

// The two lists have separate pointer signals, and the model holds back changes that would move
// rows under the pointer. The service has four queues from the moment of adding, while the model
// shows three until the pointer reaches the printers' list.
TEST_F(PrintersModelTest, APrinterAddedUnderThePointerGrowsNothingAboveItUntilThePointerGoesThere)
{
    const std::string hall = "ipp://hall.local:631/ipp/print";
    // The pointer is on the list of printers found while one is added.
    model.driverless_order().pointer_on().publish(true);
    click(std::string(keys::discover));
    ASSERT_EQ(model.driverless().size(), 1u);
    click(keys::add_key(hall));
    ASSERT_EQ(live_queue_names().back(), "Hall_Printer");
    // Its row stays, saying it was added, and the printers above keep
    // their rows, after the reading that lists the new queue too.
    EXPECT_TRUE(model.added_here(hall));
    EXPECT_EQ(model.driverless().size(), 1u);
    EXPECT_EQ(model.queues().size(), 3u);
    // Leaving the list takes no row from it.
    model.driverless_order().pointer_on().publish(false);
    sync();
    EXPECT_EQ(model.driverless().size(), 1u);
    // On the printers' list, the new queue joins its end.
    model.queue_order().pointer_on().publish(true);
    // A bare sync, without settling, shows that the pointer's move takes effect in one pass and
    // needs no new reading.
    sync();
    ASSERT_EQ(model.queues().size(), 4u);
    EXPECT_EQ(model.queues().back().name, "Hall_Printer");
    // A search again, which finds nothing new, says so, and its finding
    // takes the added printer's place.
    click(std::string(keys::discover));
    EXPECT_EQ(model.status_line(), "No new printers found on the network.");
    EXPECT_TRUE(model.driverless().empty());
    EXPECT_FALSE(model.added_here(hall));
}

TEST_F(PrintersModelTest, AFailedActionShowsTheServiceTextAlone)
{
    machine->fail_call("printing.cancel_job", "job is locked");
    const Op cancel{Op::CancelJob{"Office Laser-7"}};
    EXPECT_EQ(run(cancel), OperationStatus::failed(key_of(cancel), "job is locked"));
    // Still shown after the read that follows the action.
    EXPECT_EQ(model.status_line(), "job is locked");
    EXPECT_EQ(live_job_state("Office Laser-7"), os_actions::printing::JobState::Waiting);
}

TEST_F(PrintersModelTest, TheListsFollowTheSystemEveryFewSeconds)
{
    ASSERT_TRUE(machine->remove_entry("printer", "Garage"));
    // Two seconds are too short for a new reading and the third completes the interval. Plain
    // syncs are used because settle would finish the reading before refreshing could be seen.
    now += std::chrono::seconds(2);
    sync();
    EXPECT_FALSE(model.refreshing());
    now += std::chrono::seconds(1);
    sync();
    EXPECT_TRUE(model.refreshing());
    settle();
    EXPECT_EQ(model.queues().size(), 2u);
}

} // namespace
