// The Bluetooth pane on the whole road: an operation started through the
// action host (or by the pane's power toggle) is checked by the operation
// executor, taken by the pane as a command, carried out on the simulated
// Bluetooth service, shown in the pane and polled to its outcome.
//
// The application object does not hand its operations to the executor yet,
// so the root here does what it will do: it forwards starts and polls to an
// executor over the same two cells the pane is joined to.

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "bluetooth_fixture.hpp"
#include "executor/operation_executor.hpp"
#include "os_actions/services.hpp"
#include "panes/bluetooth/bluetooth_pane.hpp"
#include "section_actions/device/network_bluetooth_actions.hpp"
#include "test_support.hpp"
#include "vesk_ui/testing/harness.hpp"
#include "vesk_ui/widgets/button.hpp"
#include "vesk_ui/widgets/text.hpp"
#include "vesk_ui/widgets/toggle.hpp"
#include "sim_backend/services.hpp"

namespace {

using namespace bluetooth_fixture;
using settings::panes::bluetooth_device_id;
using settings::panes::BluetoothPane;
using vesk_ui::PollOutcome;

// Only the services are filled in; the rest of the sources keep their defaults.
settings::executor::LiveSources live_sources(std::shared_ptr<const os_actions::Services> services)
{
    settings::executor::LiveSources sources;
    sources.services = std::move(services);
    return sources;
}

// The root widget and the executor's host in one object. It owns the two cells, and both the
// executor and the pane are built over them, so a command or status written on one side is read on
// the other. Widget calls go on to the pane, while resource operations go to the executor.
class BluetoothRoot final : public vesk_ui::MovableWidget, public settings::executor::ExecutorHost {
public:
    explicit BluetoothRoot(std::shared_ptr<const os_actions::Services> services)
        : services_(std::move(services)),
          executor_(*this, cells_, settings::executor::default_executor_services(live_sources(services_)))
    {
        auto pane = vesk_ui::boxed(BluetoothPane::new_pane(services_.get())
                                       .with_command_cell(cells_.device_local_command)
                                       .with_status_cell(cells_.status));
        // Taken before the box is moved into the page: afterwards the root holds only the page,
        // and the tests need the pane itself to reach its model.
        shown_ = dynamic_cast<const BluetoothPane*>(pane.get());
        pane_ = settings::testing::in_page(std::move(pane));
    }

    settings::executor::OperationExecutor& executor() { return executor_; }
    const settings::executor::ExecutorCells& cells() const { return cells_; }
    const BluetoothPane& pane() const { return *shown_; }
    bool has_pane() const { return pane_ != nullptr; }

    void select_pane(settings::PaneId) override {}
    void rebuild() override {}
    void reload_accounts() override {}
    void mark_structure_dirty() override {}
    // True for the Bluetooth section alone, the one section whose pane exists here to take a
    // command.
    bool pane_performs_commands(settings::PaneId section) const override
    {
        return section == settings::sections::bluetooth;
    }

    // As the application does: the executor's worker wakes the loop, and
    // its answers are taken before the pane synchronises.
    void sync(vesk_ui::SyncContext& context, const vesk_ui::FrameInfo& frame) override
    {
        // The wake handle is first at hand in a sync, not in the constructor, so it is given to
        // the executor here and only once. The callback holds its own copy of the handle because
        // it is called after this context is gone.
        if (!wake_given_ && context.wake != nullptr) {
            executor_.set_wake([wake = *context.wake] { wake.wake(); });
            wake_given_ = true;
        }
        executor_.collect();
        if (pane_)
            pane_->sync(context, frame);
    }
    vesk_ui::NodeId build_layout(vesk_ui::LayoutTree& tree, vesk_ui::LayoutContext& context,
                                 vesk_ui::WidgetRegistry& registry) override
    {
        if (pane_)
            return pane_->build_layout(tree, context, registry);
        return tree.new_leaf({});
    }
    void apply_layout(const vesk_ui::LayoutTree& tree, vesk_ui::NodeId node, vesk_ui::Point offset) override
    {
        rect_ = tree.rect_at(node, offset);
        if (pane_)
            pane_->apply_layout(tree, node, offset);
    }
    void draw(vesk_ui::Scene& scene, const vesk_ui::Affine& transform, const std::optional<vesk_ui::Rect>& clip,
              vesk_ui::TextRenderer& text, const vesk_ui::Theme& theme) override
    {
        if (pane_)
            pane_->draw(scene, transform, clip, text, theme);
    }
    void handle_event(const vesk_ui::Event& event, vesk_ui::EventContext& context) override
    {
        if (pane_)
            pane_->handle_event(event, context);
    }
    std::vector<const vesk_ui::Widget*> children() const override
    {
        return pane_ ? std::vector<const vesk_ui::Widget*>{pane_.get()} : std::vector<const vesk_ui::Widget*>{};
    }
    std::vector<vesk_ui::Widget*> children_mut() override
    {
        return pane_ ? std::vector<vesk_ui::Widget*>{pane_.get()} : std::vector<vesk_ui::Widget*>{};
    }
    std::string_view type_name() const override { return "BluetoothRoot"; }
    vesk_ui::Rect get_rect() const override { return rect_; }
    // Built from the service at every call, so the resources follow the simulated machine as it is
    // now, not as it was when the root was made.
    std::vector<vesk_actions::Resource> resources() override
    {
        return {settings::section_actions::device::bluetooth_section(*services_->bluez)};
    }
    bool take_structure_dirty() override { return pane_ && pane_->take_structure_dirty(); }
    vesk_ui::StartOutcome start_resource_operation(std::uint8_t kind, std::string_view action_id,
                                                   std::string_view payload, vesk_ui::OperationHandle handle,
                                                   const vesk_ui::OperationCall& call) override
    {
        // The executor is asked first. Only a start it does not handle falls through to the
        // widget's default; a refusal by the executor is an answer and is returned as it stands.
        auto outcome = executor_.start(kind, action_id, payload, handle);
        if (!outcome.is_not_handled())
            return outcome;
        return vesk_ui::Widget::start_resource_operation(kind, action_id, payload, handle, call);
    }
    vesk_ui::PollOutcome poll_resource_operation(vesk_ui::OperationHandle handle, bool cancel) override
    {
        return executor_.poll(handle, cancel);
    }

private:
    // The order of these three members matters: the executor's initialiser reads both the services
    // and the cells, and members are initialised in the order they are declared, whatever the
    // constructor's list says.
    std::shared_ptr<const os_actions::Services> services_;
    settings::executor::ExecutorCells cells_;
    settings::executor::OperationExecutor executor_;
    // The pane, in its page.
    vesk_ui::WidgetBox pane_;
    // Not owned: it points at the pane inside pane_ and is good only as long as that box is.
    const BluetoothPane* shown_ = nullptr;
    vesk_ui::Rect rect_;
    bool wake_given_ = false;
};

// Runs the root in a harness over a simulated machine. The tests start an operation or click, let
// frames and service calls alternate until nothing is left to do, and then compare three views:
// the poll's outcome, what the pane shows and what the service itself reports.
class BluetoothEndToEnd : public ::testing::Test {
protected:
    // The harness calls this lambda to make its root; the plain pointer is kept because ownership
    // goes to the harness. The constructor settles at once, so a test begins with the machine's
    // state already read and shown.
    explicit BluetoothEndToEnd(std::string_view text = machine_text)
        : machine(sim::testing::machine_from(text)), harness([this] {
              auto made = std::make_unique<BluetoothRoot>(services);
              root = made.get();
              return made;
          })
    {
        settle();
    }

    // Frames until the service calls the pane asked for are answered and
    // shown.
    void settle()
    {
        harness.run_until_settled(20);
        // Waiting alone is not enough: an answer reaches the pane only in a frame's sync, and that
        // sync may ask for another call. So each wait is followed by frames and the question is
        // put again.
        while (root->has_pane() && root->pane().model().service_busy()) {
            ASSERT_TRUE(root->pane().model().wait_for_service(std::chrono::seconds(20)));
            harness.run_until_settled(20);
        }
    }
    // Polls with frames between, letting the pane's service calls finish.
    vesk_ui::PollOutcome poll_until_done(vesk_ui::OperationHandle handle)
    {
        // The number of rounds is bounded so that an operation that never ends gives an empty
        // outcome, which the caller's comparison reports, instead of a test that hangs. The wait's
        // result is dropped because an operation may have no service call out, and the next poll
        // decides anyway.
        for (int round = 0; round < 50; ++round) {
            auto outcome = harness.poll(handle);
            if (!outcome.is_none())
                return outcome;
            if (root->has_pane())
                (void)root->pane().model().wait_for_service(std::chrono::seconds(20));
            harness.frame();
        }
        return harness.poll(handle);
    }

    std::optional<std::string> status_line() { return root->pane().model().status_line(); }
    bool shows(std::string_view text) { return settings::testing::shows_text(harness, text); }
    bool powered() { return services->bluez->is_powered().value(); }
    bool toggle_on() { return dynamic_cast<vesk_ui::Toggle*>(harness.find_by_id("bluetooth.toggle"))->value(); }
    vesk_ui::OperationHandle start(std::string_view resource, std::string_view verb, vesk_actions::ActionArgs args = {})
    {
        auto started = harness.start_action(resource, verb, args);
        // EXPECT and an early return stand here because ASSERT works only in functions returning
        // void. A start that failed is recorded and the caller gets an empty handle.
        EXPECT_TRUE(started.has_value()) << (started ? "" : started.error().text);
        if (!started)
            return {};
        EXPECT_TRUE(std::holds_alternative<vesk_ui::StartOutcome::Started>(started->outcome.value));
        // The executor checks the request on its worker before the pane sees a command, so a test
        // that looked right after the start could find nothing begun yet.
        settle_check();
        return started->handle;
    }
    // Frames, waiting on the loop's wake between them, until the executor
    // has checked the request against the device on its worker.
    void settle_check()
    {
        ASSERT_TRUE(harness.run_until([&] { return !root->executor().awaiting_device(); }))
            << "the executor's check never answered";
    }

    // Declared in the order they depend on each other: the services are made over the machine, and
    // the harness, last, runs the lambda that reads the services and sets root. Were root declared
    // after the harness, its nullptr initialiser would wipe out the pointer the lambda had stored.
    std::shared_ptr<sim::Machine> machine;
    std::shared_ptr<const os_actions::Services> services =
        std::make_shared<const os_actions::Services>(sim_backend::services_over(machine));
    BluetoothRoot* root = nullptr;
    vesk_ui::testing::Harness harness;
};

vesk_actions::ActionArgs value(bool on)
{
    // Dereferenced unchecked, since both literals are well-formed JSON objects.
    return *vesk_ui::ActionHost::args_from_json(on ? R"({"value":true})" : R"({"value":false})");
}

TEST_F(BluetoothEndToEnd, OperationThroughTheActionHostTurnsBluetoothOff)
{
    auto handle = start("settings.section:bluetooth", "bluetooth", value(false));
    settle();
    // The page and the service have changed before the operation was polled once: the pane carries
    // the command out in its own frames, and the poll only fetches the outcome. The two texts
    // differ, "Bluetooth is off." on the page and "Bluetooth disabled." as the outcome.
    EXPECT_EQ(status_line(), "Bluetooth is off.");
    EXPECT_FALSE(powered());
    EXPECT_EQ(poll_until_done(handle), PollOutcome::completed(handle, "Bluetooth disabled."));
    settle();
    EXPECT_TRUE(shows("Bluetooth is off."));
    EXPECT_FALSE(toggle_on());
    // Taking the outcome frees the executor and puts the shared status back to idle, which is what
    // lets a following operation start.
    EXPECT_EQ(root->cells().status.get(), settings::OperationStatus::idle());
    EXPECT_FALSE(root->executor().operation_running());
}

TEST_F(BluetoothEndToEnd, PowerToggleClickGoesTheSameWay)
{
    ASSERT_TRUE(toggle_on());
    // Nothing is polled by the test here. The click makes the runtime hold a control operation for
    // the toggle, and the runtime polls it as frames pass.
    ASSERT_TRUE(harness.click_id("bluetooth.toggle"));
    settle();
    EXPECT_FALSE(powered());
    EXPECT_TRUE(shows("Bluetooth is off."));
    EXPECT_FALSE(toggle_on());
    // The runtime polled the toggle's operation to its end.
    for (int i = 0; i < 10 && root->executor().operation_running(); ++i)
        harness.frame();
    EXPECT_FALSE(root->executor().operation_running());
    EXPECT_TRUE(harness.runtime().control_operations().empty());

    // The second flip is taken only because the first operation has ended; with one still running
    // it would be refused and the toggle put back.
    ASSERT_TRUE(harness.click_id("bluetooth.toggle"));
    settle();
    EXPECT_TRUE(powered());
    EXPECT_TRUE(shows("Bluetooth is on."));
}

TEST_F(BluetoothEndToEnd, ToggleFlipRefusedWhileAnotherOperationRunsShowsTheMachineAgain)
{
    // The pairing is held open until the checks are done, however slow the
    // machine is, then let go.
    machine->set_delays(sim::Delays{.pairing = std::chrono::minutes(5)});
    auto pairing = start("settings.bluetooth-device:" + phone, "pair");
    harness.frame();
    ASSERT_TRUE(root->executor().operation_running());
    // The click moves the toggle to off on the page, but the executor is busy with the pairing.
    // The flip never reaches the service, so the power stays on and the toggle has to go back to
    // on.
    ASSERT_TRUE(harness.click_id("bluetooth.toggle"));
    settle();
    EXPECT_TRUE(powered());
    EXPECT_TRUE(toggle_on());
    // Has to come before the wait: the pairing is set to last five minutes and the wait gives up
    // after ten seconds.
    machine->finish_long_calls();
    ASSERT_TRUE(root->pane().model().wait_for_pairing(std::chrono::seconds(10)));
    EXPECT_EQ(poll_until_done(pairing), PollOutcome::completed(pairing, "Phone is paired and connected."));
}

TEST_F(BluetoothEndToEnd, ServiceFailureEndsTheOperationAndTheNextIsAccepted)
{
    // The last argument limits the fault to one call, so the same request further down goes
    // through without the fault being cleared.
    machine->fail_call("bluez.set_powered", "the adapter went away", 1);
    auto handle = start("settings.section:bluetooth", "bluetooth", value(false));
    auto outcome = poll_until_done(handle);
    // A failure carries a fixed code beside its sentence, and that sentence is the one the page
    // shows.
    EXPECT_EQ(outcome, PollOutcome::failed(handle, "device_local_operation_failed",
                                           "Could not change Bluetooth power: the adapter went away"));
    settle();
    EXPECT_TRUE(shows("Could not change Bluetooth power: the adapter went away"));
    // The switch was asked for off but the adapter never changed, so it shows on again.
    EXPECT_TRUE(toggle_on());
    EXPECT_TRUE(powered());

    auto next = start("settings.section:bluetooth", "bluetooth", value(false));
    EXPECT_EQ(poll_until_done(next), PollOutcome::completed(next, "Bluetooth disabled."));
}

TEST_F(BluetoothEndToEnd, PowerRequestForTheStateInForceCompletes)
{
    // The machine starts powered, so there is nothing to change; the request still completes, with
    // a sentence saying so, and does not fail.
    auto handle = start("settings.section:bluetooth", "bluetooth", value(true));
    EXPECT_EQ(poll_until_done(handle), PollOutcome::completed(handle, "Bluetooth is already on."));
}

TEST_F(BluetoothEndToEnd, PairingRunsOnTheWorkerWhileFramesKeepComing)
{
    // The pairing lasts until the test lets it end, however slowly the
    // frames below come.
    machine->set_delays(sim::Delays{.pairing = std::chrono::minutes(5)});
    auto handle = start("settings.bluetooth-device:" + phone, "pair");
    harness.frame();
    EXPECT_EQ(status_line(), "Pairing Phone\u2026 Security prompts appear in system UI.");
    // The user-interface thread is not held: frames go on and the poll has
    // nothing yet.
    const auto frames_before = harness.runtime().frame_count();
    for (int i = 0; i < 5; ++i)
        harness.frame();
    EXPECT_EQ(harness.runtime().frame_count(), frames_before + 5);
    EXPECT_TRUE(harness.poll(handle).is_none());
    // The worker wakes the loop once its result is on the channel, so a
    // window that sleeps until something happens shows it at once.
    const auto& wake = harness.runtime().wake_handle();
    // Read before the pairing is let go. If the wake came first and was counted here already, the
    // wait below would look for one more and run out its five seconds.
    const auto wakes_before = wake.wake_count();
    machine->finish_long_calls();
    ASSERT_TRUE(root->pane().model().wait_for_pairing(std::chrono::seconds(30)));
    // The wait gives back the wake count; the same number as before means that no wake came in
    // time.
    EXPECT_NE(wake.wait(wakes_before, std::chrono::steady_clock::now() + std::chrono::seconds(5)), wakes_before);
    EXPECT_EQ(poll_until_done(handle), PollOutcome::completed(handle, "Phone is paired and connected."));
    // Asked of the service itself, so that the pairing is proved on the machine and not only in
    // the pane's wording.
    auto devices = services->bluez->devices().value();
    auto found = std::ranges::find_if(devices, [](const auto& d) { return d.path == phone; });
    ASSERT_NE(found, devices.end());
    EXPECT_TRUE(found->paired && found->connected);
}

TEST_F(BluetoothEndToEnd, RenamingRefusesAnEmptyOrOverLongName)
{
    const std::string id = bluetooth_device_id(mouse);
    ASSERT_TRUE(harness.click_id("settings.bluetooth.details." + id));
    settle();
    // The name field has not been touched, so the rename is asked for with an empty text.
    ASSERT_TRUE(harness.click_id("settings.bluetooth.rename." + id));
    settle();
    EXPECT_TRUE(shows("Could not rename Mouse: type a new name first."));

    // The click puts the focus in the name field, which typed text needs. 249 characters of one
    // byte each are one more than the 248 allowed.
    ASSERT_TRUE(harness.click_id("bluetooth.alias." + id));
    harness.type_text(std::string(249, 'm'));
    ASSERT_TRUE(harness.click_id("settings.bluetooth.rename." + id));
    settle();
    EXPECT_TRUE(shows("Could not rename Mouse: A device name can be at most 248 bytes long"));
    // The mouse is second in the machine's list, hence at(1); its name must have survived both
    // refusals.
    EXPECT_EQ(services->bluez->devices().value().at(1).name, "Mouse");
}

TEST_F(BluetoothEndToEnd, RenamingThroughTheField)
{
    const std::string id = bluetooth_device_id(mouse);
    ASSERT_TRUE(harness.click_id("settings.bluetooth.details." + id));
    settle();
    ASSERT_TRUE(harness.click_id("bluetooth.alias." + id));
    harness.type_text("Desk mouse");
    ASSERT_TRUE(harness.click_id("settings.bluetooth.rename." + id));
    settle();
    EXPECT_TRUE(shows("Renamed device to Desk mouse."));
    EXPECT_EQ(services->bluez->devices().value().at(1).name, "Desk mouse");
}

TEST_F(BluetoothEndToEnd, ForgettingAsksForConfirmationFirst)
{
    const std::string id = bluetooth_device_id(mouse);
    ASSERT_TRUE(harness.click_id("settings.bluetooth.details." + id));
    settle();
    ASSERT_TRUE(harness.click_id("settings.bluetooth.forget." + id));
    settle();
    EXPECT_TRUE(shows("Forget Mouse? This removes its bond and keys."));
    EXPECT_EQ(services->bluez->devices().value().size(), 5u);
    // Lets the double-click time pass, so that the next press counts as a separate click and not
    // as the second half of a double click.
    harness.advance(vesk_ui::double_click_time);
    ASSERT_TRUE(harness.click_id("settings.bluetooth.forget." + id));
    settle();
    EXPECT_TRUE(shows("Forgot Mouse. Pair it again to reconnect."));
    // Five devices before and four after: the first press only asked, the second removed the bond.
    EXPECT_EQ(services->bluez->devices().value().size(), 4u);
}

TEST_F(BluetoothEndToEnd, ForgetThroughTheActionHostNeedsNoSecondClick)
{
    // No question comes back on this road: one request is enough to forget the device, and the
    // outcome leaves out the page's advice to pair it again.
    auto handle = start("settings.bluetooth-device:" + mouse, "forget");
    EXPECT_EQ(poll_until_done(handle), PollOutcome::completed(handle, "Forgot Mouse."));
}

// A machine of its own with one device of each sort: a paired, connected headset with a battery
// level, and an unpaired phone in range that has none.
constexpr std::string_view two_devices = R"({
  "bluetooth": {
    "adapter": {"address": "F4:4E:E3:12:9A:01", "powered": true, "discovering": false},
    "devices": [
      {"path": "/org/bluez/hci0/dev_38_18_4C_5E_21_A7", "address": "38:18:4C:5E:21:A7", "name": "Travel Headset",
       "icon": "audio-headset", "signal": -54, "battery": 80, "paired": true, "trusted": true, "connected": true,
       "in_range": true, "visible": true},
      {"path": "/org/bluez/hci0/dev_7C_04_D0_A1_55_C3", "address": "7C:04:D0:A1:55:C3", "name": "Pocket Phone",
       "icon": "phone", "signal": -70, "paired": false, "in_range": true, "visible": true}
    ]
  }
})";

class BluetoothPicture : public BluetoothEndToEnd {
protected:
    // TEST_F needs a fixture that can be built without arguments, so the other machine text is
    // bound here.
    BluetoothPicture() : BluetoothEndToEnd(two_devices) {}
};

// The pane over two devices shows the headset's details, a nearby phone and
// an enabled switch.
TEST_F(BluetoothPicture, TwoDevices)
{
    ASSERT_TRUE(harness.click_id("settings.bluetooth.details." +
                                 bluetooth_device_id("/org/bluez/hci0/dev_38_18_4C_5E_21_A7")));
    settle();
    // The headset's "battery": 80 is the number shown; the phone is unpaired and in range, which
    // the page words as "Nearby".
    EXPECT_TRUE(shows("Connected \u00b7 Battery 80%"));
    EXPECT_TRUE(shows("Nearby"));
    EXPECT_TRUE(harness.find_by_id("bluetooth.toggle")->is_enabled());
}

} // namespace
