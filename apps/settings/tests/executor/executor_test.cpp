// The executor's answers to the host: one device-local operation at a time,
// outcomes reported by the poll under the pending key only, and no way for
// an operation to stay running for ever.

#include <gtest/gtest.h>

#include <limits>

#include "actions/operation_encoding.hpp"
#include "fixture.hpp"

namespace settings::executor {
namespace {

using testing::ExecutorFixture;
using testing::failure_text;
using testing::started;
using vesk_ui::PollOutcome;
using vesk_ui::StartOutcome;

// Drives an executor through start, poll, cancel and a dropped pane, playing both the host that
// calls it and the pane that answers. A start leads to a command and a pending status in the
// shared cells; the tests then publish an outcome under the same key, and the next poll with the
// starting handle reports it, frees the slot and returns the status to idle. Handle and key play
// different parts: the handle decides who may collect, the key decides which outcome counts.
// settle() has to run between a start and the publishing of its outcome, because the check is
// answered on a worker.
constexpr std::string_view printer_request = R"({"SetDefault":{"name":"Home_Inkjet"}})";
constexpr std::string_view other_printer_request = R"({"SetDefault":{"name":"Office_Laser"}})";

// Tests on this fixture begin with the printer operation already pending, so their bodies can go
// straight to the outcome. A fatal failure in SetUp keeps the body from running, so none of them
// works from a half-started state.
class RunningOperation : public ExecutorFixture {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(started(start(actions::printer_operation_id, printer_request)));
        // The expected key is computed from the identifier and payload instead of being read from
        // the executor, so the comparison below also checks the key the executor derived.
        key = *actions::device_local_operation_key(actions::printer_operation_id, printer_request);
        // The queue is looked up on the worker; then the pane has the command.
        settle();
        ASSERT_EQ(cells.status.get(), OperationStatus::pending(key));
    }

    // What a pane does once it has performed the command.
    void pane_publishes(bool succeeded, std::string message)
    {
        // publish_outcome answers false when the key is no longer awaited, so this also checks
        // that the operation is still pending. The assertion leaves this helper and not the
        // calling test, which goes on to its own checks.
        ASSERT_TRUE(publish_outcome(cells.status, key, succeeded, std::move(message)));
    }

    // Stays the key of the first operation, even after a later start has taken the slot.
    std::string key;
};

TEST_F(RunningOperation, ASecondStartIsRefusedAndTheFirstKeepsItsHandle)
{
    // Both the payload and the handle differ from the running operation's, so the checks below
    // would notice either one being overwritten by the refused start.
    auto second = executor->start(1, actions::printer_operation_id, other_printer_request, {1, 2});
    EXPECT_EQ(failure_text(second), "another device-local Settings operation is still running");
    EXPECT_EQ(executor->operation_handle(), handle);
    EXPECT_EQ(executor->pending_operation_key(), key);
    EXPECT_EQ(cells.status.get(), OperationStatus::pending(key));
    // Application-level operations are not held back.
    EXPECT_EQ(executor->invoke(2, actions::open_pane_action_id, R"("sound")"), vesk_ui::InvokeResult(true));
}

TEST_F(RunningOperation, ThePollWaitsForTheOutcomeUnderItsKey)
{
    EXPECT_TRUE(executor->poll(handle, false).is_none());
    // An outcome of another operation is never reported.
    ASSERT_TRUE(cells.status.publish(OperationStatus::succeeded("settings.printer-operation:\"Refresh\"", "done")));
    EXPECT_TRUE(executor->poll(handle, false).is_none());
    // The foreign outcome replaced the pending status in the cell, so the pending one is put back
    // before the pane answers under its key.
    ASSERT_TRUE(cells.status.publish(OperationStatus::pending(key)));
    pane_publishes(true, "default printer changed");

    // Collecting the outcome is what ends the operation: the slot, the key and the status are all
    // cleared by this one poll, and a repeat of it finds nothing.
    EXPECT_EQ(executor->poll(handle, false), PollOutcome::completed(handle, "default printer changed"));
    EXPECT_FALSE(executor->operation_running());
    EXPECT_FALSE(executor->pending_operation_key());
    EXPECT_EQ(cells.status.get(), OperationStatus::idle());
    EXPECT_TRUE(executor->poll(handle, false).is_none());
    EXPECT_TRUE(started(start(actions::printer_operation_id, other_printer_request)));
}

// A caller that vanished between start and poll must not block every later
// device-local operation: once the pane has published the outcome, the next
// start takes the slot, and the outcome still waits for a late poll once.
TEST_F(RunningOperation, AnEndedOperationFreesTheSlotWithoutAPollAndKeepsItsOutcome)
{
    pane_publishes(true, "default printer changed");
    const vesk_ui::OperationHandle next{3, 5};
    // No poll has come in between: the start itself has to notice that the status holds a finished
    // outcome, set that outcome aside under the old handle and take the slot.
    ASSERT_TRUE(started(executor->start(1, actions::printer_operation_id, other_printer_request, next)));
    EXPECT_EQ(executor->operation_handle(), next);

    // The late caller is answered by its handle while the new operation keeps running, so a kept
    // outcome must not be confused with the one in the slot.
    EXPECT_EQ(executor->poll(handle, false), PollOutcome::completed(handle, "default printer changed"));
    EXPECT_TRUE(executor->poll(handle, false).is_none());
    EXPECT_TRUE(executor->operation_running());
}

TEST_F(ExecutorFixture, AnUnpolledOutcomeIsDroppedAfterItsTime)
{
    auto services = executor_services();
    // With a retention of zero an outcome set aside by the next start has already expired when its
    // caller polls. The value has to be set before the services are moved into a new executor.
    services.unpolled_outcome_retention = std::chrono::milliseconds(0);
    use_executor(std::move(services));
    ASSERT_TRUE(started(start(actions::printer_operation_id, printer_request)));
    settle();
    const auto key = *actions::device_local_operation_key(actions::printer_operation_id, printer_request);
    ASSERT_TRUE(publish_outcome(cells.status, key, true, "done"));
    ASSERT_TRUE(started(executor->start(1, actions::printer_operation_id, other_printer_request, {3, 5})));
    EXPECT_TRUE(executor->poll(handle, false).is_none());
}

TEST_F(RunningOperation, AFailedOutcomeCarriesTheDeviceLocalCode)
{
    pane_publishes(false, "the printer refused");
    EXPECT_EQ(executor->poll(handle, false),
              PollOutcome::failed(handle, "device_local_operation_failed", "the printer refused"));
    EXPECT_FALSE(executor->operation_running());
}

TEST_F(RunningOperation, APollWithAnotherHandleIsNotAnsweredFromTheStatus)
{
    pane_publishes(true, "done");
    // The finished outcome stays uncollected, so the operation still counts as running until the
    // poll with its own handle arrives.
    EXPECT_TRUE(executor->poll({99, 99}, false).is_none());
    EXPECT_TRUE(executor->operation_running());
}

TEST_F(RunningOperation, CancellingEndsItAndWithdrawsTheCommand)
{
    // The second argument asks for a cancel. It must empty the command cell as well as the status,
    // or the pane could still perform an operation that nobody awaits.
    auto outcome = executor->poll(handle, true);
    EXPECT_TRUE(std::holds_alternative<PollOutcome::Cancelled>(outcome.value));
    EXPECT_FALSE(executor->operation_running());
    EXPECT_EQ(cells.device_local_command.get(), DeviceLocalCommand::none());
    EXPECT_EQ(cells.status.get(), OperationStatus::idle());
    // The pane's late outcome is no longer awaited.
    EXPECT_FALSE(publish_outcome(cells.status, key, true, "late"));
    EXPECT_TRUE(started(start(actions::printer_operation_id, other_printer_request)));
}

TEST_F(RunningOperation, AnOutcomeAlreadyThereWinsOverACancel)
{
    pane_publishes(true, "done");
    // The status is looked at before the cancel is acted on; otherwise a change already made on
    // the device would be reported as cancelled.
    EXPECT_EQ(executor->poll(handle, true), PollOutcome::completed(handle, "done"));
}

TEST_F(RunningOperation, DroppingThePaneFailsTheOperation)
{
    // With the pane gone nobody would ever publish an outcome, so the executor supplies a failure
    // itself and the caller collects it by an ordinary poll.
    executor->pane_dropped();
    EXPECT_EQ(cells.device_local_command.get(), DeviceLocalCommand::none());
    auto outcome = executor->poll(handle, false);
    ASSERT_TRUE(std::holds_alternative<PollOutcome::Failed>(outcome.value));
    EXPECT_EQ(std::get<PollOutcome::Failed>(outcome.value).code, "device_local_operation_failed");
    EXPECT_FALSE(executor->operation_running());
    EXPECT_TRUE(started(start(actions::printer_operation_id, other_printer_request)));
}

TEST_F(RunningOperation, DroppingThePaneAfterItsOutcomeChangesNothing)
{
    pane_publishes(true, "done");
    // The outcome is already in the status cell and must not be replaced by the failure for a lost
    // pane.
    executor->pane_dropped();
    EXPECT_EQ(executor->poll(handle, false), PollOutcome::completed(handle, "done"));
}

TEST_F(ExecutorFixture, APaneDroppedWhileTheStatusCellRefusesStillEndsTheOperation)
{
    // One generation below the maximum leaves room for a single publication: the pending status
    // takes ...614 to ...615, and the failure that follows is refused. The poll therefore has to
    // learn of the failure from the executor and not from the cell.
    cells.status = StatusCell::with_generation_for_testing(OperationStatus::idle(),
                                                           std::numeric_limits<std::uint64_t>::max() - 1);
    make_executor();
    ASSERT_TRUE(started(start(actions::printer_operation_id, printer_request)));
    settle();
    executor->pane_dropped();  // the cell is full: the failure cannot be published
    auto outcome = executor->poll(handle, false);
    EXPECT_TRUE(std::holds_alternative<PollOutcome::Failed>(outcome.value));
    EXPECT_FALSE(executor->operation_running());
}

TEST_F(ExecutorFixture, ARefusedPublicationFailsTheStartAndLeavesNoCommand)
{
    // At the maximum not even the pending status can be published. A command left behind would be
    // performed without a key under which its outcome could be reported.
    cells.status = StatusCell::with_generation_for_testing(OperationStatus::idle(),
                                                           std::numeric_limits<std::uint64_t>::max());
    make_executor();
    EXPECT_EQ(refusal_of(start(actions::printer_operation_id, printer_request)),
              "Settings could not hand the operation to its pane; try again");
    EXPECT_EQ(cells.device_local_command.get(), DeviceLocalCommand::none());
    EXPECT_FALSE(executor->operation_running());
}

TEST_F(ExecutorFixture, APaneThatPerformsNoCommandsYetIsRefusedAtStart)
{
    host.panes_ready = false;
    auto outcome = start(actions::printer_operation_id, printer_request);
    // failure_text reads the start's own answer, so the refusal must come at once and not through
    // the worker and a poll.
    EXPECT_EQ(failure_text(outcome), "Settings cannot carry out this operation yet: the Printers pane does not perform it");
    EXPECT_EQ(cells.status.get(), OperationStatus::idle());
    EXPECT_EQ(cells.device_local_command.get(), DeviceLocalCommand::none());
    EXPECT_FALSE(executor->operation_running());
}

TEST_F(ExecutorFixture, EntryChecksComeBeforeDecodingAndSelection)
{
    // A device-local identifier with another kind takes the default route.
    EXPECT_TRUE(start(actions::printer_operation_id, printer_request, 2).is_not_handled());
    // Called directly, because start() with a kind other than 1 has just been seen to turn the
    // request away before it reaches this check.
    EXPECT_EQ(failure_text(executor->run_device_local_operation(0, actions::printer_operation_id, printer_request)),
              "device-local settings commands must be effect operations");
    // A payload that does not read is refused with the reader's message and
    // selects nothing.
    auto outcome = start(actions::printer_operation_id, R"({"SetDefault":{}})");
    // The marker is what failure_text returns for anything but a failure, so this asks for some
    // refusal without fixing the reader's wording.
    EXPECT_NE(failure_text(outcome), "<not a failure>");
    EXPECT_TRUE(host.selected.empty());
    EXPECT_TRUE(executor->invoke(1, actions::printer_operation_id, printer_request) == vesk_ui::InvokeResult(false));
}

TEST_F(ExecutorFixture, OpenPaneSelectsBySlug)
{
    // The payload is a JSON string, quotes included. An unknown slug is an error, the wrong kind
    // answers false as not handled, and the bare word displays fails because it is not JSON.
    EXPECT_EQ(executor->invoke(2, actions::open_pane_action_id, R"("displays")"), vesk_ui::InvokeResult(true));
    EXPECT_EQ(host.last_selected(), settings::sections::displays);
    EXPECT_EQ(executor->invoke(2, actions::open_pane_action_id, R"("gone")"),
              vesk_ui::InvokeResult(std::unexpected("Settings pane is no longer available")));
    EXPECT_EQ(executor->invoke(1, actions::open_pane_action_id, R"("displays")"), vesk_ui::InvokeResult(false));
    EXPECT_FALSE(executor->invoke(2, actions::open_pane_action_id, "displays").has_value());
}

TEST_F(ExecutorFixture, ReviewOfARollbackOpensUpdates)
{
    EXPECT_EQ(executor->invoke(2, actions::update_operation_id, R"("ReviewRollback")"), vesk_ui::InvokeResult(true));
    EXPECT_EQ(host.last_selected(), settings::sections::updates);
    // Check is an effect operation that goes through start with kind 1; invoking it as kind 2 is
    // an error and not merely unhandled.
    EXPECT_EQ(executor->invoke(2, actions::update_operation_id, R"("Check")"),
              vesk_ui::InvokeResult(std::unexpected("operation kind does not match update operation")));
}

} // namespace
} // namespace settings::executor
