/*
 * Drives the Bluetooth pane's model without any user interface. A test either writes into the form
 * what a click would leave there, or publishes a command and a pending status in the application's
 * cells. It then synchronises until the service calls are answered. Results are read in three
 * places: the status cell for the application, the status line for the page, and the simulated
 * service for what really happened. Pairing is waited for separately, since it runs on its own for
 * as long as the device takes.
 */
#include "panes/bluetooth/bluetooth_model.hpp"

#include <chrono>
#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "bluetooth_fixture.hpp"
#include "forwarding_services.hpp"
#include "panes/shared/form_fields.hpp"
#include "sim_backend/bluez.hpp"

namespace {

using namespace bluetooth_fixture;
using settings::OperationStatus;
using settings::panes::bluetooth_device_key;
using settings::panes::BluetoothBackend;
using settings::panes::BluetoothModel;
namespace fields = settings::panes::fields;

// Holds the model, the form and both ends of the cells, all over one simulated machine. The model
// and the tests share the same service object, so a test can change the adapter behind the model's
// back and see what the model makes of it.
class BluetoothModelTest : public ::testing::Test {
protected:
    BluetoothModelTest() { cells.attach_command_cell(app.commands), cells.attach_status_cell(app.status); }

    // One synchronisation, then as many as it takes for the service calls
    // it asked for to be answered and taken in.
    void sync(std::vector<std::string> control_keys = {})
    {
        model.sync(form, cells, control_keys);
        settle();
    }
    void settle()
    {
        // A wait only means that an answer is there; the sync after it takes the answer in and may
        // send the next call, such as a re-read after a change. The loop ends when a sync leaves
        // no call out. A running pairing does not count as busy, so it cannot hold this loop.
        while (model.service_busy()) {
            ASSERT_TRUE(model.wait_for_service(std::chrono::seconds(20)));
            model.sync(form, cells, {});
        }
    }

    // The application accepts the operation, the pane runs one synchronisation.
    OperationStatus run(const Op& operation)
    {
        app.accept(operation);
        sync();
        return app.status.get();
    }

    // Reads the device from the service and not from the model's list, so it shows what was really
    // done even where the model has not re-read. Nothing is returned for a path the service no
    // longer lists.
    std::optional<os_actions::bluez::BluetoothDevice> live(const std::string& path)
    {
        auto devices = service->devices();
        for (auto& device : devices.value())
            if (device.path == path)
                return device;
        return std::nullopt;
    }

    // Declared in order of need: the service is made over the machine and the model over the
    // service.
    std::shared_ptr<sim::Machine> machine = sim::testing::machine_from(machine_text);
    std::shared_ptr<os_actions::bluez::Bluez> service = std::make_shared<os_actions::bluez::SimBluez>(machine);
    AppCells app;
    settings::panes::FrameCells cells;
    collab_doc::Document form;
    BluetoothModel model{BluetoothBackend(service)};
};

TEST_F(BluetoothModelTest, ConstructionReadsLiveStateAndSyncSeedsTheForm)
{
    // Construction only asks for the state. The answer is taken in by a sync, so the model still
    // counts as reading here, however quickly the service replied.
    EXPECT_TRUE(model.reading());
    sync();
    EXPECT_FALSE(model.reading());
    // The speaker is missing from these five: it is found only once a scan has run, which the
    // discovery test relies on.
    EXPECT_EQ(model.devices().size(), 5u);
    EXPECT_TRUE(model.powered());
    EXPECT_FALSE(model.discovering());
    sync();
    EXPECT_EQ(fields::read_bool(form, "bluetooth.enabled"), true);
    EXPECT_EQ(fields::read_bool(form, "bluetooth.scan"), false);
    EXPECT_EQ(fields::read_bool(form, bluetooth_device_key(headset, "trusted")), true);
    EXPECT_EQ(fields::read_bool(form, bluetooth_device_key(mouse, "trusted")), false);
    // The form holds two sorts of values: "trusted" mirrors the device, while "forget" and its
    // like are requests that rest at false and are true only between a press and the next sync.
    EXPECT_EQ(fields::read_bool(form, bluetooth_device_key(phone, "forget")), false);
    EXPECT_EQ(fields::read_text(form, bluetooth_device_key(phone, "alias")), "");
    EXPECT_EQ(app.status.get(), OperationStatus::idle());
}

TEST_F(BluetoothModelTest, PowerCommandAppliesAndReportsUnderItsKey)
{
    sync();
    Op off{Op::SetPowered{false}};
    EXPECT_EQ(run(off), OperationStatus::succeeded(key_of(off), "Bluetooth disabled."));
    EXPECT_EQ(model.status_line(), "Bluetooth is off.");
    EXPECT_FALSE(service->is_powered().value());
    // The model empties the command cell when it takes a command, so the same command is not
    // carried out again at the next sync.
    EXPECT_EQ(app.commands.get(), settings::DeviceLocalCommand::none());
    // Powering off drops the unbonded devices and every link.
    EXPECT_EQ(model.devices().size(), 3u);
    EXPECT_FALSE(model.devices()[0].connected);

    // Puts the status back to idle between operations, as the application does once it has taken
    // an outcome.
    app.status.publish(OperationStatus::idle());
    Op on{Op::SetPowered{true}};
    EXPECT_EQ(run(on), OperationStatus::succeeded(key_of(on), "Bluetooth enabled."));
    EXPECT_EQ(model.status_line(), "Bluetooth is on.");
    EXPECT_TRUE(service->is_powered().value());
}

TEST_F(BluetoothModelTest, PowerRequestForTheStateInForceSucceedsAtOnce)
{
    // The machine starts powered, so the first request is one for the state in force. Off is then
    // asked for twice: the first changes the power, the second finds it done.
    sync();
    Op on{Op::SetPowered{true}};
    EXPECT_EQ(run(on), OperationStatus::succeeded(key_of(on), "Bluetooth is already on."));
    EXPECT_EQ(model.status_line(), "Bluetooth is on.");

    Op off{Op::SetPowered{false}};
    app.status.publish(OperationStatus::idle());
    EXPECT_EQ(run(off), OperationStatus::succeeded(key_of(off), "Bluetooth disabled."));
    app.status.publish(OperationStatus::idle());
    EXPECT_EQ(run(off), OperationStatus::succeeded(key_of(off), "Bluetooth is already off."));
    EXPECT_EQ(model.status_line(), "Bluetooth is off.");
}

TEST_F(BluetoothModelTest, PowerRequestIsDecidedOnThePowerReadThen)
{
    // The page read the adapter on; another program turned it off since.
    sync();
    ASSERT_TRUE(service->set_powered(false));
    Op off{Op::SetPowered{false}};
    // Judged by the model's older reading, on, this would be a real change and end with "Bluetooth
    // disabled."; "already off" shows that the power was read again first.
    EXPECT_EQ(run(off), OperationStatus::succeeded(key_of(off), "Bluetooth is already off."));
    EXPECT_FALSE(model.powered());
}

TEST_F(BluetoothModelTest, WhatWasSaidOfThePowerGoesOnceThePowerReadsOtherwise)
{
    sync();
    Op off{Op::SetPowered{false}};
    run(off);
    ASSERT_TRUE(model.message());
    // The kind decides how the page shows the message: a change that worked is information, a
    // failed one is an error.
    EXPECT_EQ(model.message()->kind(), settings::widgets::MessageKind::Info);
    EXPECT_EQ(model.message()->text(), "Bluetooth is off.");
    // Turned on elsewhere: the next reading of the adapter says so, and
    // "Bluetooth is off." no longer holds.
    ASSERT_TRUE(service->set_powered(true));
    app.status.publish(OperationStatus::idle());
    // The refresh reads the adapter again. The message was tied to the power being off, the
    // reading says on, and so it is dropped.
    run(Op{Op::Refresh{}});
    EXPECT_TRUE(model.powered());
    EXPECT_EQ(model.message(), std::nullopt);

    // A failure to change the power is an error, and goes the same way.
    app.status.publish(OperationStatus::idle());
    // Fails once only, so the direct set_powered below works again without clearing the fault.
    machine->fail_call("bluez.set_powered", "adapter busy", 1);
    run(off);
    ASSERT_TRUE(model.message());
    EXPECT_TRUE(model.message()->is_error());
    EXPECT_TRUE(model.powered());
    // The error spoke of a power that would not go off. Now that it reads off, the error no longer
    // describes anything and goes as well.
    ASSERT_TRUE(service->set_powered(false));
    app.status.publish(OperationStatus::idle());
    run(Op{Op::Refresh{}});
    EXPECT_EQ(model.message(), std::nullopt);
}

TEST_F(BluetoothModelTest, ToggleAloneWaitsOneSyncThenTheLiveValueReturns)
{
    sync();
    fields::put_bool(form, "bluetooth.enabled", false);
    // Naming the key tells the model that an operation for this control may still be on its way,
    // so the flip is neither applied nor taken back. No service call is made either, so settle()
    // adds no sync, which would already have ended the wait.
    sync({"bluetooth.enabled"});
    EXPECT_EQ(fields::read_bool(form, "bluetooth.enabled"), false);
    EXPECT_TRUE(service->is_powered().value());
    // No operation followed the flip: the gate refuses and the toggle shows
    // the machine again.
    sync();
    EXPECT_EQ(fields::read_bool(form, "bluetooth.enabled"), true);
    EXPECT_TRUE(service->is_powered().value());
    EXPECT_EQ(app.status.get(), OperationStatus::idle());
}

TEST_F(BluetoothModelTest, GateRefusesAChangeWhileAnotherOperationIsPending)
{
    sync();
    // Pending is published without a command, so nothing will ever finish this operation and the
    // gate stays closed for the whole test.
    app.status.publish(OperationStatus::pending(key_of(Op{Op::Refresh{}})));
    // No control key is passed this time, so the flip gets no round of patience and is taken back
    // in the same sync. The pending status belongs to the other operation and has to stay as it
    // was.
    fields::put_bool(form, "bluetooth.enabled", false);
    sync();
    EXPECT_EQ(fields::read_bool(form, "bluetooth.enabled"), true);
    EXPECT_TRUE(service->is_powered().value());
    EXPECT_EQ(app.status.get(), OperationStatus::pending(key_of(Op{Op::Refresh{}})));
}

TEST_F(BluetoothModelTest, WithoutTheApplicationsCellsChangesApplyAndNothingIsPublished)
{
    // These cells are not attached to an application's, so there is no executor to wait for and
    // the flip itself is the request. The steps of sync() are written out by hand because that
    // helper uses the fixture's own cells and form.
    settings::panes::FrameCells own;
    collab_doc::Document own_form;
    model.sync(own_form, own, {});
    ASSERT_TRUE(model.wait_for_service(std::chrono::seconds(20)));
    // Takes the first reading in and seeds the form; only then is writing false a change from the
    // machine's state.
    model.sync(own_form, own, {});
    fields::put_bool(own_form, "bluetooth.enabled", false);
    model.sync(own_form, own, {"bluetooth.enabled"});
    ASSERT_TRUE(model.wait_for_service(std::chrono::seconds(20)));
    model.sync(own_form, own, {});
    EXPECT_FALSE(service->is_powered().value());
    EXPECT_EQ(own.status_cell().get(), OperationStatus::idle());
}

TEST_F(BluetoothModelTest, FailedPowerChangeReportsAndRestoresTheToggle)
{
    sync();
    machine->fail_call("bluez.set_powered", "org.bluez.Error.NotReady");
    Op off{Op::SetPowered{false}};
    const std::string text = "Could not change Bluetooth power: org.bluez.Error.NotReady";
    EXPECT_EQ(run(off), OperationStatus::failed(key_of(off), text));
    // For the power switch the line and the outcome share one wording, unlike discovery and
    // refresh, where the line is shorter.
    EXPECT_EQ(model.status_line(), text);
    // The machine is still on, so the toggle must follow the machine and not the request that
    // failed.
    EXPECT_EQ(fields::read_bool(form, "bluetooth.enabled"), true);
    EXPECT_TRUE(model.powered());
}

TEST_F(BluetoothModelTest, DiscoveryStartsAndStopsUnderTheStartScanKey)
{
    sync();
    Op scan{Op::StartScan{}};
    EXPECT_EQ(run(scan), OperationStatus::succeeded(key_of(scan), "Bluetooth discovery started."));
    EXPECT_EQ(model.status_line(), "Discovery started. Use Refresh as devices wake up.");
    EXPECT_TRUE(model.discovering());
    // The speaker answered the inquiry and shows after the re-read.
    EXPECT_EQ(model.devices().size(), 6u);

    // The same operation again, under the same key: StartScan turns discovery round, so while a
    // scan runs it stops it.
    EXPECT_EQ(run(scan), OperationStatus::succeeded(key_of(scan), "Bluetooth discovery stopped."));
    EXPECT_EQ(model.status_line(), "Discovery stopped.");
    EXPECT_FALSE(model.discovering());
}

TEST_F(BluetoothModelTest, DiscoveryFailureIsWordedForTheLineAndTheOutcome)
{
    sync();
    machine->fail_call("bluez.start_scan", "adapter busy");
    Op scan{Op::StartScan{}};
    // The outcome names Bluetooth and the page's line does not; both carry the service's own
    // reason after the colon.
    EXPECT_EQ(run(scan), OperationStatus::failed(key_of(scan), "Could not change Bluetooth discovery: adapter busy"));
    EXPECT_EQ(model.status_line(), "Could not change discovery: adapter busy");
}

TEST_F(BluetoothModelTest, FailedRefreshKeepsTheList)
{
    sync();
    machine->fail_call("bluez.devices", "no reply");
    Op refresh{Op::Refresh{}};
    EXPECT_EQ(run(refresh), OperationStatus::failed(key_of(refresh), "Could not refresh Bluetooth devices: no reply"));
    EXPECT_EQ(model.status_line(), "Could not refresh devices: no reply");
    // A failed read must not empty the page: the five devices from the last good read stay.
    EXPECT_EQ(model.devices().size(), 5u);

    machine->clear_faults();
    EXPECT_EQ(run(refresh), OperationStatus::succeeded(key_of(refresh), "Bluetooth devices refreshed."));
}

TEST_F(BluetoothModelTest, CommandForAnotherPaneStaysInTheCell)
{
    sync();
    settings::DeviceLocalCommand printer{settings::actions::PrinterOperation{settings::actions::PrinterOperation::Refresh{}}};
    // The command cell is shared between panes. Taking out a command meant for another would lose
    // it, so the model leaves the printer's where it is.
    app.commands.publish(printer);
    sync();
    EXPECT_EQ(app.commands.get(), printer);
}

TEST_F(BluetoothModelTest, PanesOwnRequestsRunWithoutAPendingOperation)
{
    sync();
    // Two requests are left for one sync. Both are served, and the line shows the later of the two
    // messages.
    fields::put_bool(form, "bluetooth.scan", true);
    fields::put_bool(form, bluetooth_device_key(mouse, "connect"), true);
    sync();
    EXPECT_TRUE(model.discovering());
    EXPECT_TRUE(live(mouse)->connected);
    EXPECT_EQ(model.status_line(), "Connected Mouse.");
    // False although discovery is running: this is the button's request, set back once it is
    // served so that one press acts once. Whether a scan runs is told by discovering().
    EXPECT_EQ(fields::read_bool(form, "bluetooth.scan"), false);
    EXPECT_EQ(fields::read_bool(form, bluetooth_device_key(mouse, "connect")), false);
    // Nothing was awaited, so nothing was published.
    EXPECT_EQ(app.status.get(), OperationStatus::idle());
}

TEST_F(BluetoothModelTest, DeviceCommandsEndWithAnOutcome)
{
    sync();
    struct Case {
        Op operation;
        OperationStatus expected;
    };
    // Each operation has a name because its row needs it twice, once to run and once to make the
    // key that the outcome is reported under.
    const Op connect_mouse{Op::Connect{mouse}};
    const Op disconnect_headset{Op::Disconnect{headset}};
    const Op connect_away{Op::Connect{away}};
    const Op forget_mouse{Op::Forget{mouse}};
    // The rows run in turn on one machine, so their order counts: the mouse is forgotten last,
    // since connecting it needs it in the list.
    const Case cases[] = {
        {connect_mouse, OperationStatus::succeeded(key_of(connect_mouse), "Connected Mouse.")},
        {disconnect_headset, OperationStatus::succeeded(key_of(disconnect_headset), "Disconnected Headset.")},
        {connect_away,
         OperationStatus::failed(key_of(connect_away),
                                 "Could not connect Far away: Page timeout: the device did not answer. Check that it "
                                 "is awake and in range, then retry.")},
        // Coming through the application is the confirmation.
        {forget_mouse, OperationStatus::succeeded(key_of(forget_mouse), "Forgot Mouse.")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(run(c.operation), c.expected) << key_of(c.operation);
        app.status.publish(OperationStatus::idle());
    }
    // The last row's forgetting has to show on the service as well as in the outcome.
    EXPECT_FALSE(live(mouse).has_value());
}

TEST_F(BluetoothModelTest, DeviceCommandForAnUnknownPathFailsAfterAFreshRead)
{
    sync();
    const std::string gone = "/org/bluez/hci0/dev_GONE";
    // The four commands that need a device, each for a path that no read will find. Each must end
    // in a failure, for a command dropped in silence would leave its operation pending.
    for (const Op& operation : {Op{Op::Pair{gone}}, Op{Op::Connect{gone}}, Op{Op::Disconnect{gone}}, Op{Op::Forget{gone}}}) {
        EXPECT_EQ(run(operation),
                  OperationStatus::failed(key_of(operation), "That Bluetooth device is no longer available. Refresh "
                                                             "the list and try again."))
            << key_of(operation);
        app.status.publish(OperationStatus::idle());
    }
}

TEST_F(BluetoothModelTest, DeviceFoundAfterTheLastReadIsServedAtOnce)
{
    sync();
    // Started and stopped on the service directly: the stack now knows the speaker, while the
    // model's list still has five devices without it.
    ASSERT_TRUE(service->start_scan());  // the speaker appears, the pane has not re-read
    ASSERT_TRUE(service->stop_scan());
    Op pair{Op::Pair{speaker}};
    app.accept(pair);
    sync();
    // The pairing has begun although the path was not in the model's list, so the model read the
    // devices again before judging the command, with no refresh asked for.
    EXPECT_EQ(model.pairing_device(), speaker);
    ASSERT_TRUE(model.wait_for_pairing(std::chrono::seconds(30)));
    sync();
    EXPECT_EQ(app.status.get(), OperationStatus::succeeded(key_of(pair), "Speaker is paired and connected."));
}

TEST_F(BluetoothModelTest, PairingRunsOnTheWorkerAndReportsItsResult)
{
    sync();
    Op pair{Op::Pair{phone}};
    app.accept(pair);
    sync();
    EXPECT_EQ(model.status_line(), "Pairing Phone\u2026 Security prompts appear in system UI.");
    EXPECT_EQ(model.pairing_device(), phone);
    // The worker being done is not enough: its result waits until the next sync takes it in, and
    // only that sync publishes the outcome and clears the pairing device.
    ASSERT_TRUE(model.wait_for_pairing(std::chrono::seconds(30)));
    sync();
    EXPECT_EQ(app.status.get(), OperationStatus::succeeded(key_of(pair), "Phone is paired and connected."));
    EXPECT_EQ(model.status_line(), "Phone is paired and connected.");
    EXPECT_FALSE(model.pairing_device().has_value());
    auto phone_now = live(phone);
    ASSERT_TRUE(phone_now);
    EXPECT_TRUE(phone_now->paired && phone_now->connected);
    // The stack trusts a device it pairs; the trust toggle follows and does
    // not take the old value for a request to change it back.
    sync();
    // Another sync, because a trust value left stale in the form would be taken for a user's
    // change here and sent to the service.
    EXPECT_TRUE(live(phone)->trusted);
}

TEST_F(BluetoothModelTest, PairingOutcomes)
{
    sync();
    Op flaky_pair{Op::Pair{flaky}};
    app.accept(flaky_pair);
    sync();
    ASSERT_TRUE(model.wait_for_pairing(std::chrono::seconds(30)));
    sync();
    // Pairing and connecting are told apart. The bond was made, so the operation succeeds even
    // though the connection failed, and the text gives the reason and says which button to use
    // next.
    EXPECT_EQ(app.status.get(),
              OperationStatus::succeeded(key_of(flaky_pair), "Flaky paired, but did not connect: "
                                                             "br-connection-profile-unavailable Use Connect to retry."));

    machine->fail_call("bluez.pair", "Authentication Rejected");
    Op phone_pair{Op::Pair{phone}};
    app.accept(phone_pair);
    sync();
    ASSERT_TRUE(model.wait_for_pairing(std::chrono::seconds(30)));
    sync();
    EXPECT_EQ(app.status.get(),
              OperationStatus::failed(key_of(phone_pair), "Could not pair Phone: Authentication Rejected. Check that "
                                                          "it is awake and in pairing mode, then retry."));

    // Paired meanwhile, behind the pane's back: the refusal gives no advice
    // on making the device ready, which it needs no more.
    machine->clear_faults();
    auto paired = service->pair(phone);
    ASSERT_TRUE(paired) << paired.error().text;
    Op again{Op::Pair{phone}};
    app.accept(again);
    sync();
    // The refusal can come by two ways: the model may find the device paired when it reads the
    // list, with no pairing started, or the worker's call may be turned down. Either has to end in
    // the same sentence.
    if (model.pairing_device()) {
        ASSERT_TRUE(model.wait_for_pairing(std::chrono::seconds(30)));
        sync();
    }
    EXPECT_EQ(app.status.get(),
              OperationStatus::failed(key_of(again), "Could not pair Phone: The device is already paired."));
}

TEST_F(BluetoothModelTest, SecondPairWhileOneRunsFailsWithASentence)
{
    // The pairing runs until the test lets it end, however slowly the
    // steps below come.
    machine->set_delays(sim::Delays{.pairing = std::chrono::minutes(5)});
    sync();
    app.accept(Op{Op::Pair{phone}});
    sync();
    ASSERT_EQ(model.pairing_device(), phone);

    // A click on another device's Pair is dropped.
    fields::put_bool(form, bluetooth_device_key(flaky, "pair"), true);
    sync();
    EXPECT_EQ(model.pairing_device(), phone);
    // The dropped press is also set back to false; left true, it would start a pairing by itself
    // once the first had ended.
    EXPECT_EQ(fields::read_bool(form, bluetooth_device_key(flaky, "pair")), false);

    // A command for one would never be served: it fails at once.
    Op second{Op::Pair{flaky}};
    // The command fails at once and does not queue. Accepting it also wrote over the first
    // pairing's status, so for that pairing only its end is checked below.
    EXPECT_EQ(run(second), OperationStatus::failed(key_of(second), "Another Bluetooth device is being paired. Wait "
                                                                   "for it to finish, then try again."));
    machine->finish_long_calls();
    ASSERT_TRUE(model.wait_for_pairing(std::chrono::seconds(30)));
    sync();
    EXPECT_FALSE(model.pairing_device().has_value());
}

TEST_F(BluetoothModelTest, CancelPairingEndsThePairingThroughTheWorker)
{
    machine->set_delays(sim::Delays{.pairing = std::chrono::seconds(30)});
    sync();
    Op pair{Op::Pair{phone}};
    app.accept(pair);
    sync();
    // Cancelled once the pairing has reached the stack: the machine's slow
    // call runs.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Cancelling before the call has reached the stack would test something else. The loop has a
    // deadline so that it cannot spin for good, and the assertion after it tells a started call
    // from time run out.
    while (!machine->long_call_running("bluez.pair:" + std::string(phone)) &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    ASSERT_TRUE(machine->long_call_running("bluez.pair:" + std::string(phone)));
    fields::put_bool(form, bluetooth_device_key(phone, "cancel"), true);
    // Synchronised, as frames would, until the worker has ended the pairing
    // (or a synchronisation has already taken its end).
    const auto ended_by = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    do
        sync();
    // Three ways out: a sync has already taken the end in, the worker has finished and its result
    // waits, or the time is up. The wait is kept to 20 milliseconds so that syncs keep coming, as
    // they would with frames.
    while (model.pairing_device() && !model.wait_for_pairing(std::chrono::milliseconds(20)) &&
           std::chrono::steady_clock::now() < ended_by);
    // Needed when the loop ended on the worker being done: the result is still to be taken in.
    sync();
    // To the operation a cancelled pairing is a failure, worded like the others, with the advice
    // to retry after the reason.
    EXPECT_EQ(app.status.get(), OperationStatus::failed(key_of(pair), "Could not pair Phone: Pairing was cancelled. "
                                                                      "Check that it is awake and in pairing mode, "
                                                                      "then retry."));
}

TEST_F(BluetoothModelTest, PairingResultForAVanishedDeviceNamesItDevice)
{
    sync();
    // Makes the machine drop the phone as soon as the pairing call completes, so the pairing
    // succeeds for a device that is then gone.
    machine->remove_after_call("bluez.pair.complete", "bluetooth", phone);
    Op pair{Op::Pair{phone}};
    app.accept(pair);
    model.sync(form, cells, {});
    ASSERT_TRUE(model.wait_for_pairing(std::chrono::seconds(30)));
    // The list no longer holds the phone when the result is handled.
    fields::put_bool(form, "bluetooth.refresh", true);
    // Called by itself, because a full sync would take the pairing's result in while the phone was
    // still listed. This way the new list is asked for first, and the result finds no name to use.
    model.apply_refresh(form, cells);
    ASSERT_TRUE(model.wait_for_service(std::chrono::seconds(20)));
    sync();
    // With the phone gone from the list its name cannot be looked up, so the sentence begins with
    // "Device". The outcome is a success all the same.
    EXPECT_EQ(app.status.get(), OperationStatus::succeeded(key_of(pair), "Device is paired and connected."));
}

TEST_F(BluetoothModelTest, ClosingThePaneWhilePairingEndsTheOperation)
{
    // Still pairing when the pane closes, however slowly the steps come.
    machine->set_delays(sim::Delays{.pairing = std::chrono::minutes(5)});
    sync();
    Op pair{Op::Pair{phone}};
    app.accept(pair);
    sync();
    // Nobody will synchronise this model once its page is closed, so the pending operation has to
    // be ended here; otherwise its caller would poll for an outcome that never comes.
    model.abandon(cells);
    EXPECT_EQ(app.status.get(),
              OperationStatus::failed(key_of(pair), "The Bluetooth page was closed before pairing Phone finished."));
    // Lets the worker's call return, so that the test does not end with five minutes of pairing
    // still to run.
    machine->finish_long_calls();
    ASSERT_TRUE(model.wait_for_pairing(std::chrono::seconds(30)));
}

TEST_F(BluetoothModelTest, ForgetAsksFirstThenForgets)
{
    sync();
    // The first press only asks: the mouse is remembered as the one to confirm and the service is
    // not called.
    fields::put_bool(form, bluetooth_device_key(mouse, "forget"), true);
    sync();
    EXPECT_EQ(model.status_line(), "Forget Mouse? This removes its bond and keys.");
    EXPECT_EQ(model.forget_pending(), mouse);
    EXPECT_TRUE(live(mouse).has_value());

    // The flag has to be set again because the model put it back after the first press. The same
    // device is still waiting for its answer, so this press is the confirmation.
    fields::put_bool(form, bluetooth_device_key(mouse, "forget"), true);
    sync();
    EXPECT_EQ(model.status_line(), "Forgot Mouse. Pair it again to reconnect.");
    EXPECT_FALSE(model.forget_pending().has_value());
    EXPECT_FALSE(live(mouse).has_value());
}

TEST_F(BluetoothModelTest, RenameTrimsTheLineButPassesTheTextAsTyped)
{
    sync();
    // Two spaces in front and one behind, so that the trimmed line and the stored name can be told
    // apart.
    fields::replace_text(form, bluetooth_device_key(mouse, "alias"), "  Desk mouse ");
    fields::put_bool(form, bluetooth_device_key(mouse, "rename"), true);
    sync();
    EXPECT_EQ(model.status_line(), "Renamed device to Desk mouse.");
    EXPECT_EQ(live(mouse)->name, "  Desk mouse ");
}

TEST_F(BluetoothModelTest, RenameRefusesAnEmptyOrOverLongNameAndKeepsTheOldOne)
{
    sync();
    struct Case {
        std::string alias;
        std::string line;
    };
    // An empty text, one that is empty once trimmed, and one of 249 bytes, a single byte over the
    // limit of 248. They are refused with different sentences but all leave the device's name
    // alone.
    const Case cases[] = {
        {"", "Could not rename Mouse: type a new name first."},
        {"   ", "Could not rename Mouse: type a new name first."},
        {std::string(249, 'x'), "Could not rename Mouse: A device name can be at most 248 bytes long"},
    };
    for (const auto& c : cases) {
        fields::replace_text(form, bluetooth_device_key(mouse, "alias"), c.alias);
        fields::put_bool(form, bluetooth_device_key(mouse, "rename"), true);
        sync();
        EXPECT_EQ(model.status_line(), c.line) << c.alias.size();
        EXPECT_EQ(live(mouse)->name, "Mouse");
    }
}

TEST_F(BluetoothModelTest, TrustFollowsTheToggleAndAFailureRestoresIt)
{
    sync();
    fields::put_bool(form, bluetooth_device_key(mouse, "trusted"), true);
    sync();
    EXPECT_EQ(model.status_line(), "Mouse is now trusted.");
    EXPECT_TRUE(live(mouse)->trusted);

    machine->fail_call("bluez.set_trusted", "denied");
    fields::put_bool(form, bluetooth_device_key(mouse, "trusted"), false);
    sync();
    EXPECT_EQ(model.status_line(), "Could not change device trust: denied");
    // The device is still trusted, so the toggle goes back to true; left at false, it would look
    // like a fresh request at the next sync.
    EXPECT_EQ(fields::read_bool(form, bluetooth_device_key(mouse, "trusted")), true);
}

// Opening a device's details leaves another's open: closing the one above
// would move the row just pressed.
TEST_F(BluetoothModelTest, EachDevicesDetailsOpenAndCloseOnTheirOwn)
{
    sync();
    fields::put_bool(form, bluetooth_device_key(mouse, "details"), true);
    sync();
    EXPECT_TRUE(model.expanded(mouse));
    fields::put_bool(form, bluetooth_device_key(headset, "details"), true);
    sync();
    EXPECT_TRUE(model.expanded(headset));
    EXPECT_TRUE(model.expanded(mouse));
    // "details" is a press and not the open state: writing true a second time closes the row.
    fields::put_bool(form, bluetooth_device_key(headset, "details"), true);
    sync();
    EXPECT_FALSE(model.expanded(headset));
    EXPECT_TRUE(model.expanded(mouse));
}

TEST_F(BluetoothModelTest, OutcomeAfterTheStatusWasResetIsDropped)
{
    sync();
    Op connect{Op::Connect{mouse}};
    // Published without a pending status, as if the application had reset it meanwhile. The mouse
    // is connected all the same, but no operation waits under that key, so the outcome must not
    // overwrite the idle status.
    app.commands.publish(settings::DeviceLocalCommand{connect});
    sync();
    EXPECT_TRUE(live(mouse)->connected);
    EXPECT_EQ(app.status.get(), OperationStatus::idle());
}

TEST_F(BluetoothModelTest, UnreadableStateIsUnknownAndEveryRequestAgainstItFails)
{
    // Each request is one the old model took for already done, or carried
    // out against a power state it had assumed.
    // A change of the power switch names the switch, as its other failures do.
    struct Case {
        const char* name;
        Op operation;
        const char* failure;
    };
    const Case cases[] = {
        {"off, the assumed state", Op{Op::SetPowered{false}},
         "Could not change Bluetooth power: Bluetooth is unavailable on this device"},
        {"on", Op{Op::SetPowered{true}}, "Could not change Bluetooth power: Bluetooth is unavailable on this device"},
        {"scan", Op{Op::StartScan{}}, "Bluetooth is unavailable on this device"},
        {"connect", Op{Op::Connect{mouse}}, "Bluetooth is unavailable on this device"},
    };
    // Every case gets new cells, a new form and a new model, so that no status or message is
    // carried from one to the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AppCells own_app;
        settings::panes::FrameCells own;
        own.attach_command_cell(own_app.commands);
        own.attach_status_cell(own_app.status);
        collab_doc::Document own_form;
        // A backend with no service behind it: the first read fails, and the model must then say
        // that the state is unknown and not fall back on a guess.
        BluetoothModel without{BluetoothBackend(nullptr)};
        without.sync(own_form, own, {});
        ASSERT_TRUE(without.wait_for_service(std::chrono::seconds(20)));
        without.sync(own_form, own, {});
        EXPECT_FALSE(without.known());
        EXPECT_EQ(without.unavailable(), "Bluetooth is unavailable on this device");
        EXPECT_TRUE(without.devices().empty());
        own_app.accept(c.operation);
        // One synchronisation is enough, with no wait after it: with nothing known the request is
        // refused there and then.
        without.sync(own_form, own, {});
        EXPECT_EQ(own_app.status.get(), OperationStatus::failed(key_of(c.operation), c.failure));
    }
}

// The simulated stack, whose power read waits until the test lets it go:
// a service that has not answered yet.
class HeldBluez final : public settings::testing::ForwardingBluez {
public:
    explicit HeldBluez(std::shared_ptr<os_actions::bluez::Bluez> inner) : ForwardingBluez(std::move(inner)) {}
    void release() { released_.set_value(); }

    // Blocks whichever thread makes the read. The future is shared, so several reads can wait on
    // it, and those made after the release pass straight through.
    vesk::Result<bool> is_powered() override
    {
        held_.wait();
        return inner_->is_powered();
    }

private:
    // Declared before held_, which takes its future from this promise. A promise can be set only
    // once, so release() may be called once per object.
    std::promise<void> released_;
    std::shared_future<void> held_ = released_.get_future().share();
};

TEST_F(BluetoothModelTest, WhileTheServiceHasNotAnsweredTheFrameGoesOnAndACommandWaits)
{
    auto held = std::make_shared<HeldBluez>(service);
    // A second model on the fixture's cells. The fixture's own model is not synchronised in this
    // test, for it would take the command away from this one.
    BluetoothModel waiting{BluetoothBackend(held)};
    Op off{Op::SetPowered{false}};
    app.accept(off);
    // Synchronisations return while the read is out; the command stays in
    // its cell rather than being judged against a state nobody read.
    waiting.sync(form, cells, {});
    waiting.sync(form, cells, {});
    EXPECT_TRUE(waiting.reading());
    EXPECT_EQ(app.status.get(), OperationStatus::pending(key_of(off)));
    EXPECT_NE(app.commands.get(), settings::DeviceLocalCommand::none());

    held->release();
    // Two stages have to pass: the held reading comes in, and only then is the command taken and
    // its own call sent. So the loop asks about both the reading and the service.
    while (waiting.service_busy() || waiting.reading()) {
        ASSERT_TRUE(waiting.wait_for_service(std::chrono::seconds(20)));
        waiting.sync(form, cells, {});
    }
    EXPECT_EQ(app.status.get(), OperationStatus::succeeded(key_of(off), "Bluetooth disabled."));
    EXPECT_FALSE(service->is_powered().value());
}

} // namespace
