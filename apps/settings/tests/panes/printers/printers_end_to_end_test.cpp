// The Printers pane on the whole road, through the real application object:
// an operation started through the action host is checked by the executor,
// taken by the pane, carried out on the simulated printing system and polled
// to its outcome; the pane's own buttons do the same by mouse. Two queues
// whose names differ only in a space and a hyphen stay apart throughout.

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/service_failure.hpp"
#include "os_actions/services.hpp"
#include "panes/printers/printer_keys.hpp"
#include "panes/printers/printers_pane.hpp"
#include "printers_fixture.hpp"
#include "sim/state_json.hpp"
#include "sim/testing.hpp"
#include "test_support.hpp"
#include "vesk_ui/testing/harness.hpp"
#include "sim_backend/services.hpp"
#include "vesk_ui/widgets/button.hpp"
#include "vesk_ui/widgets/text.hpp"
#include "widgets/status_banner.hpp"

namespace {

using namespace printers_fixture;
using os_actions::printing::JobState;
using os_actions::printing::QueueState;
using settings::panes::PrintersPane;
using vesk_ui::PollOutcome;
using vesk_ui::StartOutcome;
namespace keys = settings::panes::printer_keys;

// Runs the real settings application over a simulated machine in the test harness and reads that
// machine back through a second set of services, so a check sees the printing system itself and
// not the pane's picture of it. Requests go in as payloads or listed actions through the action
// host, or as clicks and keys on the pane. Answers come from workers, so after each request frames
// are run and the workers waited for before anything is checked. Steps within one fixture test
// share a machine, and later ones build on what earlier ones changed. The last three tests build
// their own application for an empty list, for display names and for a printing system that cannot
// be read.
constexpr std::uint8_t effect = 1;
const settings::PaneId printers_section = settings::sections::printers;

class PrintersEndToEnd : public ::testing::Test {
public:
    PrintersEndToEnd()
        : harness(
              [this]() -> vesk_ui::WidgetBox {
                  auto made = settings::SettingsApp::create_over(machine);
                  // Kept before the box is handed over: from the return on, the harness owns the
                  // application, and this raw pointer is good only while the harness lives.
                  app = made.get();
                  return made;
              },
              settings::testing::AppHarness::default_options())
    {
        harness.run_until_settled(20);
    }

    // Looked up afresh on each call, as the widget is in the tree only while its page is shown.
    // Null means the page is not up; settle() takes that as nothing to wait for.
    PrintersPane* pane()
    {
        auto found = harness.find_by_type("PrintersPane");
        return found.empty() ? nullptr : dynamic_cast<PrintersPane*>(found.front());
    }

    // Frames until the pane's workers have reported and the tree settled.
    void settle()
    {
        // Each round runs frames, looks at the three busy flags, then blocks until the workers
        // report. The next round's frames bring that report into the model and the tree, which may
        // in turn start another read, hence the loop. After 20 busy rounds it returns without a
        // failure of its own, and the caller's checks decide.
        for (int round = 0; round < 20; ++round) {
            harness.run_until_settled(20);
            PrintersPane* shown = pane();
            if (shown == nullptr)
                return;
            if (!shown->model().refreshing() && !shown->model().discovering() && !shown->model().acting())
                return;
            // A failed assertion here leaves settle() only; the test that called it goes on.
            ASSERT_TRUE(shown->model().wait_for_workers(worker_limit));
        }
    }

    void open_pane()
    {
        app->select_pane(printers_section);
        settle();
        ASSERT_NE(pane(), nullptr);
    }

    // Starts through the action host and polls, letting the pane's workers
    // report between polls, until the operation ends.
    PollOutcome run(std::string_view payload)
    {
        // A refusal at the start is turned into a failed outcome, so callers read it through
        // failure_text() just as they read a failure that comes later from a poll.
        auto start = harness.start_operation(effect, settings::actions::printer_operation_id, payload);
        if (const auto* failed = std::get_if<StartOutcome::Failed>(&start.outcome.value))
            return PollOutcome::failed(start.handle, "refused", failed->text);
        // The queue is looked up off the interface thread before the pane
        // is given the command.
        EXPECT_TRUE(settings::testing::settle_executor(harness, *app));
        // None means the operation is still out. The settle() between polls is what lets it move
        // on: it runs the frames in which the pane takes the command and its worker reports. If 50
        // polls bring no end, none is returned, which completed() rejects and failure_text() gives
        // as "(not failed)".
        for (int round = 0; round < 50; ++round) {
            auto outcome = harness.poll(start.handle);
            if (!outcome.is_none())
                return outcome;
            settle();
        }
        return PollOutcome::none();
    }

    // Settles even when nothing was clicked, so on return the change a press started has normally
    // been carried out and the lists read again. The result says only whether the click landed,
    // not whether the action worked.
    bool click(const std::string& key)
    {
        bool clicked = settings::testing::click_in_view(harness, key);
        settle();
        return clicked;
    }

    // Asks the printing system anew on each call and returns a copy, so a value kept from before
    // an action does not follow the change. Names are compared exactly, which keeps "Office Laser"
    // and "Office-Laser" apart. A missing queue fails the test but still gives an empty one, so
    // the remaining checks run.
    os_actions::printing::PrintQueue queue(const std::string& name)
    {
        auto queues = services.printing->queues().value();
        for (auto& q : queues)
            if (q.name == name)
                return q;
        ADD_FAILURE() << "no queue " << name;
        return {};
    }
    // Keeps the order the printing system lists them in; the tests compare whole lists and expect
    // an added queue at the end.
    std::vector<std::string> queue_names()
    {
        std::vector<std::string> names;
        auto queues = services.printing->queues().value();
        for (auto& q : queues)
            names.push_back(q.name);
        return names;
    }
    // A job that is not listed gives an empty optional, which equals no state, so an EXPECT_EQ
    // against any JobState also fails when the job is gone.
    std::optional<JobState> job_state(const std::string& id)
    {
        auto jobs = services.printing->jobs().value();
        for (auto& job : jobs)
            if (job.id == id)
                return job.state;
        return std::nullopt;
    }

    // The order of these members matters. The harness comes last because its builder reads the
    // machine and sets app: were app declared after it, the null initializer would wipe the
    // pointer. Destruction runs the other way, so the application goes before the machine and the
    // home it uses.
    settings::testing::IsolatedHome home;
    std::shared_ptr<sim::Machine> machine = printers_machine();
    // A second view of the same machine, to see what the application did.
    os_actions::Services services = sim_backend::services_over(machine);
    settings::SettingsApp* app = nullptr;
    vesk_ui::testing::Harness harness;
};

// The whole message must match. A failed or unfinished operation gives false, whatever its text.
bool completed(const PollOutcome& outcome, std::string_view message)
{
    const auto* done = std::get_if<PollOutcome::Completed>(&outcome.value);
    return done != nullptr && done->message == message;
}

// The marker stands for both a completed and an unfinished operation, so a test that expects a
// refusal fails on either.
std::string failure_text(const PollOutcome& outcome)
{
    const auto* failed = std::get_if<PollOutcome::Failed>(&outcome.value);
    return failed != nullptr ? failed->message : std::string("(not failed)");
}

TEST_F(PrintersEndToEnd, EveryOperationThroughTheHostActsOnTheQueueItNames)
{
    struct Case {
        std::string payload;
        std::string said;
        std::function<void(PrintersEndToEnd&)> expect;
    };
    // The order of the rows is part of the test, as they share one machine. The retry puts
    // Office-Laser-7 in Waiting, which the cancel after it relies on; the second cancel needs the
    // first; the resume needs the pause; and the removal comes last because the rows before it use
    // that queue.
    const std::vector<Case> cases = {
        {R"({"SetDefault":{"name":"Office-Laser"}})", "Office-Laser is now the default printer.",
         [](PrintersEndToEnd& t) {
             EXPECT_TRUE(t.queue("Office-Laser").is_default);
             EXPECT_FALSE(t.queue("Office Laser").is_default);
         }},
        {R"({"RetryJob":{"id":"Office-Laser-7"}})", "Print job Office-Laser-7 sent to print again.",
         [](PrintersEndToEnd& t) { EXPECT_EQ(t.job_state("Office-Laser-7"), JobState::Waiting); }},
        {R"({"CancelJob":{"id":"Office Laser-7"}})", "Print job Office Laser-7 canceled.",
         [](PrintersEndToEnd& t) {
             EXPECT_EQ(t.job_state("Office Laser-7"), JobState::Canceled);
             // Waiting is what the retry in the row before left, so this shows that canceling the
             // job with the space did not touch its near namesake.
             EXPECT_EQ(t.job_state("Office-Laser-7"), JobState::Waiting);
         }},
        // Asked again, it says the job was cancelled before.
        {R"({"CancelJob":{"id":"Office Laser-7"}})", "Print job Office Laser-7 was already canceled.",
         [](PrintersEndToEnd& t) { EXPECT_EQ(t.job_state("Office Laser-7"), JobState::Canceled); }},
        {R"({"SetEnabled":{"name":"Office Laser","enabled":false}})", "Office Laser paused.",
         [](PrintersEndToEnd& t) {
             EXPECT_EQ(t.queue("Office Laser").state, QueueState::Paused);
             EXPECT_NE(t.queue("Office-Laser").state, QueueState::Paused);
         }},
        {R"({"SetEnabled":{"name":"Office Laser","enabled":true}})", "Office Laser resumed.",
         [](PrintersEndToEnd& t) { EXPECT_NE(t.queue("Office Laser").state, QueueState::Paused); }},
        {R"({"Remove":{"name":"Office Laser"}})", "Office Laser removed.",
         [](PrintersEndToEnd& t) {
             EXPECT_EQ(t.queue_names(), (std::vector<std::string>{"Office-Laser", "Garage"}));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.payload);
        auto outcome = run(c.payload);
        EXPECT_TRUE(completed(outcome, c.said)) << failure_text(outcome);
        // Nothing in this test opens the pane; after the operation the application must be
        // standing on it.
        EXPECT_EQ(app->current_pane(), printers_section);
        c.expect(*this);
        // Once the outcome has been handed out the status is back to idle, so the next row does
        // not begin with the last one's status.
        EXPECT_EQ(app->status_cell().get(), settings::OperationStatus::idle());
    }
}

TEST_F(PrintersEndToEnd, TheListedQueueActionsActOnTheirOwnQueue)
{
    struct Case {
        std::string resource, verb, said;
        std::function<void(PrintersEndToEnd&)> expect;
    };
    // The part after the colon is the queue name as it stands, space or hyphen included, and the
    // verb picks the operation. The removal takes the queue the first row made the default,
    // leaving Office Laser and Garage.
    const std::vector<Case> cases = {
        {"settings.printer:Office-Laser", "set-default", "Office-Laser is now the default printer.",
         [](PrintersEndToEnd& t) { EXPECT_TRUE(t.queue("Office-Laser").is_default); }},
        {"settings.printer:Office Laser", "pause", "Office Laser paused.",
         [](PrintersEndToEnd& t) {
             EXPECT_EQ(t.queue("Office Laser").state, QueueState::Paused);
             EXPECT_NE(t.queue("Office-Laser").state, QueueState::Paused);
         }},
        {"settings.printer:Office-Laser", "remove", "Office-Laser removed.",
         [](PrintersEndToEnd& t) { EXPECT_EQ(t.queue_names(), (std::vector<std::string>{"Office Laser", "Garage"})); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.resource + " " + c.verb);
        auto start = harness.start_action(c.resource, c.verb);
        ASSERT_TRUE(start.has_value()) << start.error().text;
        // Two things can go wrong at the start: the action may not be found or accepted at all,
        // checked above, or it may give a start that has already failed, checked here.
        ASSERT_TRUE(std::holds_alternative<StartOutcome::Started>(start->outcome.value));
        ASSERT_TRUE(settings::testing::settle_executor(harness, *app));
        PollOutcome outcome = PollOutcome::none();
        for (int round = 0; round < 50 && outcome.is_none(); ++round) {
            outcome = harness.poll(start->handle);
            settle();
        }
        EXPECT_TRUE(completed(outcome, c.said)) << failure_text(outcome);
        c.expect(*this);
    }
}

TEST_F(PrintersEndToEnd, RefreshAndDiscoverThroughTheHostEnd)
{
    // Operations without arguments are bare JSON strings, so the quotes inside the raw literal
    // belong to the payload. The count of 1 below comes from the single driverless entry in the
    // fixture.
    EXPECT_TRUE(completed(run(R"("Refresh")"), "Printers refreshed."));
    EXPECT_TRUE(completed(run(R"("Discover")"), "Found 1 printer on the network."));
    // The pane shows what it found, with its Add button.
    EXPECT_NE(harness.find_by_id(keys::add_key("ipp://hall.local:631/ipp/print")), nullptr);
}

TEST_F(PrintersEndToEnd, StaleAndBadRequestsAreRefusedAndChangeNothing)
{
    struct Case {
        std::string payload;
        std::string refusal;
    };
    // The first, second and fourth rows differ from real names by an underscore or by case, so a
    // loose match would act on a real queue or job. Garage is paused from the start, so pausing it
    // again is refused as out of date. The last two have a wrong field name and an unknown
    // operation; an empty refusal means any failure text will do.
    const std::vector<Case> cases = {
        {R"({"SetDefault":{"name":"Office_Laser"}})", "printer queue is no longer available"},
        {R"({"Remove":{"name":"office laser"}})", "printer queue is no longer available"},
        {R"({"SetEnabled":{"name":"Garage","enabled":false}})", "printer queue state changed; refresh and try again"},
        {R"({"CancelJob":{"id":"Office_Laser-7"}})", "print job is no longer available"},
        {R"({"SetDefault":{"nom":"Office Laser"}})", ""},
        {R"({"Print":{}})", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.payload);
        auto outcome = run(c.payload);
        auto text = failure_text(outcome);
        if (c.refusal.empty())
            EXPECT_NE(text, "(not failed)");
        else
            EXPECT_EQ(text, c.refusal);
    }
    // The list, the default and the pending job are as the fixture set them, so the near misses
    // above reached none of them.
    EXPECT_EQ(queue_names(), (std::vector<std::string>{"Office Laser", "Office-Laser", "Garage"}));
    EXPECT_TRUE(queue("Office Laser").is_default);
    EXPECT_EQ(job_state("Office Laser-7"), JobState::Waiting);
}

TEST_F(PrintersEndToEnd, ThePanesButtonsActOnTheRowTheyStandIn)
{
    open_pane();
    ASSERT_TRUE(click(keys::queue_key("default", "Office-Laser")));
    EXPECT_TRUE(queue("Office-Laser").is_default);
    EXPECT_FALSE(queue("Office Laser").is_default);

    ASSERT_TRUE(click(keys::queue_key("pause", "Office-Laser")));
    EXPECT_EQ(queue("Office-Laser").state, QueueState::Paused);
    EXPECT_NE(queue("Office Laser").state, QueueState::Paused);
    // The row now offers Resume, in the same place: a moment later, as a
    // second click that soon would be the rest of a double-click.
    harness.advance(vesk_ui::double_click_time);
    ASSERT_TRUE(click(keys::queue_key("resume", "Office-Laser")));
    EXPECT_NE(queue("Office-Laser").state, QueueState::Paused);

    // This job starts out stopped for lack of paper, which is why its row offers Retry. Once
    // waiting again it can be canceled, while the other job numbered 7 stays as it was.
    ASSERT_TRUE(click(keys::job_key("retry", "Office-Laser-7")));
    EXPECT_EQ(job_state("Office-Laser-7"), JobState::Waiting);
    ASSERT_TRUE(click(keys::job_key("cancel", "Office-Laser-7")));
    EXPECT_EQ(job_state("Office-Laser-7"), JobState::Canceled);
    EXPECT_EQ(job_state("Office Laser-7"), JobState::Waiting);

    // The Add button exists only for a printer that has been found, so the search must come first.
    ASSERT_TRUE(click(std::string(keys::discover)));
    ASSERT_TRUE(click(keys::add_key("ipp://hall.local:631/ipp/print")));
    // The printer is offered as "Hall Printer", but its queue is created with an underscore in
    // place of the space.
    EXPECT_EQ(queue_names().back(), "Hall_Printer");

    // Removing asks first, in the row itself.
    // A double-click on "Remove…" lands its second click on "Remove
    // printer", which takes no press that soon.
    ASSERT_TRUE(click(keys::queue_key("remove", "Office Laser")));
    // Three queues from the fixture and the one just added: the first press only asks.
    EXPECT_EQ(queue_names().size(), 4u);
    // Where it stands, at once: no scrolling in between.
    ASSERT_TRUE(harness.click_id(keys::queue_key("confirm_remove", "Office Laser")));
    settle();
    // Still four, as the confirming press came within the double-click time and was not taken.
    // Only after the clock is moved on does the same button remove the queue.
    EXPECT_EQ(queue_names().size(), 4u);
    harness.advance(vesk_ui::double_click_time);
    ASSERT_TRUE(click(keys::queue_key("confirm_remove", "Office Laser")));
    EXPECT_EQ(queue_names(), (std::vector<std::string>{"Office-Laser", "Garage", "Hall_Printer"}));
    EXPECT_EQ(harness.find_by_id(keys::queue_key("remove", "Office Laser")), nullptr);
}

TEST_F(PrintersEndToEnd, TheKeyboardReachesAndPressesTheButtons)
{
    open_pane();
    // Tab to the first "Make default" (the first queue is the default, so
    // it belongs to the second) and press it with the space bar.
    const std::string target = keys::queue_key("default", "Office-Laser");
    // The widget is looked up again after each Tab, as the tree may have been rebuilt. The limit
    // of 40 ends the search if focus never arrives.
    bool focused = false;
    for (int i = 0; i < 40 && !focused; ++i) {
        harness.press_key(vesk_ui::Key::Tab);
        auto* widget = harness.find_by_id(target);
        focused = widget != nullptr && widget->is_focused();
    }
    // Must stop the test here: otherwise the space bar would press whatever else holds the focus.
    ASSERT_TRUE(focused);
    harness.press_key(vesk_ui::Key::Space);
    settle();
    EXPECT_TRUE(queue("Office-Laser").is_default);
}

TEST_F(PrintersEndToEnd, EveryButtonHasANameAndRole)
{
    open_pane();
    auto json = harness.accessibility_json();
    // The fixture has a row for each of these: Garage is paused and offers Resume, the stopped job
    // offers Retry, and the queues that are not the default offer Make default. The closing quote
    // is part of the search, so "Pause" is not satisfied by a longer label such as "Paused".
    for (std::string_view label : {"Make default", "Pause", "Resume", "Remove\u2026", "Retry", "Cancel", "Refresh",
                                   "Find printers"})
        EXPECT_NE(json.find("\"label\": \"" + std::string(label) + "\""), std::string::npos) << label;
}

} // namespace

namespace {

TEST(PrintersEmpty, SaysHowToGetAPrinterOnceTheListIsRead)
{
    settings::testing::IsolatedHome home;
    auto machine = sim::testing::machine_from(sim::Machine::seed_text());
    // Both lists are emptied before the application is built, so its first read already finds
    // none.
    ASSERT_TRUE(machine->change("test.no_printers", [](sim::Json& state) -> vesk::Status {
        state["printing"]["queues"] = sim::Json::array();
        state["printing"]["jobs"] = sim::Json::array();
        return {};
    }));
    settings::SettingsApp* app = nullptr;
    vesk_ui::testing::Harness harness(
        [&]() -> vesk_ui::WidgetBox {
            auto made = settings::SettingsApp::create_over(machine);
            app = made.get();
            return made;
        },
        settings::testing::AppHarness::default_options());
    app->select_pane(settings::sections::printers);
    harness.run_until_settled(20);
    auto* pane = dynamic_cast<PrintersPane*>(harness.find_by_type("PrintersPane").front());
    // The wait only makes sure the workers have answered; the frames after it put the answer on
    // the page.
    ASSERT_TRUE(pane->model().wait_for_workers(worker_limit));
    harness.run_until_settled(20);
    auto json = harness.accessibility_json();
    EXPECT_NE(json.find("No configured printers. Use Find printers to discover secure driverless IPP devices on this "
                        "network."),
              std::string::npos);
    EXPECT_NE(json.find("No active print jobs."), std::string::npos);
    // The empty-list sentences must replace the loading text, not stand beside it.
    EXPECT_EQ(json.find("Reading printers"), std::string::npos);
}

} // namespace

namespace {

// The accessible description of the node labelled `label`.
std::optional<std::string> description_of(const vesk_ui::AccessibilityTreeNode& node, std::string_view label)
{
    // Depth first, the node before its children, and the first match wins. So a label used twice
    // gives the description of the one that comes earlier in the tree.
    if (node.node.label == label)
        return node.node.description;
    for (const auto& child : node.children)
        if (auto found = description_of(child, label))
            return found;
    return std::nullopt;
}

// The seed machine's queues carry the names they were set up under ("Office
// Laser"): the rows, the jobs' printers and the outcomes say those, and the
// queue name ("Office_Laser") stays the title's tooltip and accessible
// description.
TEST(PrintersNames, RowsAndOutcomesSayThePrintersNameAndKeepTheQueueName)
{
    settings::testing::AppHarness app;
    app.app->select_pane(settings::sections::printers);
    app.harness.run_until_settled(20);
    auto* pane = dynamic_cast<PrintersPane*>(app.harness.find_by_type("PrintersPane").front());
    ASSERT_TRUE(pane->model().wait_for_workers(worker_limit));
    app.harness.run_until_settled(20);

    EXPECT_TRUE(settings::testing::shows_text(app.harness, "Office Laser"));
    // The queue name must not appear as text on the page, yet the description checked below still
    // has to carry it.
    EXPECT_FALSE(settings::testing::shows_text(app.harness, "Office_Laser"));
    EXPECT_TRUE(settings::testing::shows_text(app.harness, "Office Laser \u00b7 job 112"));
    EXPECT_EQ(description_of(app.harness.accessibility_tree(), "Office Laser"), "Queue name: Office_Laser");

    vesk_ui::Text* title = nullptr;
    for (auto* widget : app.harness.find_by_type("Text"))
        if (auto* text = dynamic_cast<vesk_ui::Text*>(widget); text->text == "Home Inkjet")
            title = text;
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->tooltip(), "Queue name: Home_Inkjet");

    // The payload names the queue by its queue name, Home_Inkjet, while the outcome speaks of Home
    // Inkjet.
    auto started = app.harness.start_operation(effect, settings::actions::printer_operation_id,
                                               R"({"SetDefault":{"name":"Home_Inkjet"}})");
    EXPECT_EQ(settings::testing::ended_in_words(app.harness, started),
              "completed: Home Inkjet is now the default printer.");
}

// The printing system absent, or not answering: the page says so once, at
// its top, and neither a card nor the message strip says it again; no list
// is said to be empty.
TEST(PrintersUnreadPage, SaysOnceThatPrintingCouldNotBeRead)
{
    using vesk::ErrorKind;
    for (auto kind : {ErrorKind::Absent, ErrorKind::TimedOut}) {
        const auto error = vesk::unreachable_error(vesk::services::printing, kind);
        // Built from the same error the failing system will return, and without its full stop,
        // which the comparisons below add.
        const std::string said = vesk::failure_sentence("The printers could not be read", error);
        SCOPED_TRACE(said);
        settings::testing::IsolatedHome home;
        auto machine = printers_machine();
        vesk_ui::testing::Harness harness(
            [&]() -> vesk_ui::WidgetBox {
                auto given = std::make_shared<os_actions::Services>(sim_backend::services_over(machine));
                // No scanner is attached; their lister runs.
                given->printing =
                    std::make_shared<FailingPrinting>(error, std::vector<os_actions::printing::Scanner>{});
                auto made = settings::SettingsApp::create_with(std::move(given));
                // Selected before the harness gets the application, so the pane is there from the
                // first frames and can be looked up right after.
                made->select_pane(printers_section);
                return made;
            },
            settings::testing::AppHarness::default_options());
        auto pane = [&]() -> PrintersPane* {
            auto found = harness.find_by_type("PrintersPane");
            return found.empty() ? nullptr : dynamic_cast<PrintersPane*>(found.front());
        };
        ASSERT_NE(pane(), nullptr);
        // A wait of zero only asks whether the workers are done, so frames go on running between
        // looks. Each read of the queues and jobs fails here, so a snapshot means that the reading
        // has been answered, not that it succeeded.
        ASSERT_TRUE(harness.run_until([&] {
            return pane()->model().has_snapshot() && pane()->model().wait_for_workers(std::chrono::milliseconds(0));
        }));
        harness.run_until_settled(20);

        std::vector<std::string> saying;
        for (auto* widget : harness.find_by_type("Text"))
            if (const auto& text = dynamic_cast<vesk_ui::Text*>(widget)->text; text.find(said) != std::string::npos)
                saying.push_back(text);
        // Comparing the whole list checks two things at once: the sentence is shown exactly once,
        // and the text that holds it says nothing more.
        EXPECT_EQ(saying, std::vector<std::string>{said + "."});
        // At the page's top, not in the strip below it.
        std::vector<std::string> banners;
        for (auto* banner : harness.find_by_type("StatusBanner"))
            banners.emplace_back(dynamic_cast<settings::widgets::StatusBanner*>(banner)->text());
        EXPECT_EQ(banners, std::vector<std::string>{said + "."});
        EXPECT_FALSE(settings::testing::strip_shows(harness, said + "."));
        // These are the sentences shown when the lists were read and found empty; a failed read
        // must not pass for that.
        EXPECT_FALSE(settings::testing::shows_containing(harness, "No configured printers"));
        EXPECT_FALSE(settings::testing::shows_containing(harness, "No active print jobs"));
    }
}

} // namespace
