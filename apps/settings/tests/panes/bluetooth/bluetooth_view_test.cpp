// What the Bluetooth pane shows, driven through the toolkit harness with the
// pane on its own (no application cells: its handlers act at once).

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "test_support.hpp"
#include "bluetooth_fixture.hpp"
#include "os_actions/services.hpp"
#include "panes/bluetooth/bluetooth_pane.hpp"
#include "vesk_ui/testing/harness.hpp"
#include "vesk_ui/widgets/button.hpp"
#include "vesk_ui/widgets/text.hpp"
#include "sim_backend/services.hpp"

namespace {

using namespace bluetooth_fixture;
using settings::panes::bluetooth_device_id;
using settings::panes::BluetoothPane;

// Both empty machines have a powered adapter and no devices. They differ only in the discovering
// flag, so that flag alone accounts for the different hint and scan label in the test that uses
// them.
constexpr std::string_view empty_machine = R"({
  "bluetooth": {"adapter": {"address": "F4:00:00:00:00:01", "powered": true, "discovering": false}, "devices": []}
})";
constexpr std::string_view empty_discovering_machine = R"({
  "bluetooth": {"adapter": {"address": "F4:00:00:00:00:01", "powered": true, "discovering": true}, "devices": []}
})";

// Holds the whole chain from simulated machine through services to the drawn pane. The constructor
// and click() both finish with settle(), so a test can read labels straight after either one.
struct PaneHarness {
    explicit PaneHarness(std::string_view text = machine_text)
        : machine(sim::testing::machine_from(text)), services(sim_backend::services_over(machine)),
          harness([this] { return settings::testing::in_page(vesk_ui::boxed(BluetoothPane::new_pane(&services))); })
    {
        settle();
    }

    // Frames until the service calls the pane asked for are answered and
    // shown.
    void settle()
    {
        // The first run lets the pane issue its calls. An answer can lead the pane to ask for
        // more, so the loop alternates waiting and drawing until the model is no longer busy.
        // ASSERT_TRUE needs a function returning void, and on a timeout it leaves the loop instead
        // of spinning.
        harness.run_until_settled(20);
        while (pane().model().service_busy()) {
            ASSERT_TRUE(pane().model().wait_for_service(std::chrono::seconds(20)));
            harness.run_until_settled(20);
        }
    }

    const BluetoothPane& pane()
    {
        // Looked up on each call, so no pointer to the pane is kept from one frame to the next.
        return *dynamic_cast<BluetoothPane*>(harness.find_by_type("BluetoothPane").at(0));
    }

    std::vector<std::string> texts()
    {
        std::vector<std::string> out;
        for (auto* widget : harness.find_by_type("Text"))
            out.push_back(dynamic_cast<vesk_ui::Text*>(widget)->text);
        return out;
    }
    // Compares the whole text of a widget: "Battery 80%" is not found where the widget reads
    // "Connected · Battery 80%".
    bool shows(std::string_view text)
    {
        auto all = texts();
        return std::ranges::find(all, text) != all.end();
    }

    // The label of the button with that name, or empty when there is none.
    std::string button(std::string_view name)
    {
        // A missing id and a widget that is not a Button both end as null here, so a test can
        // expect "" to say that no such button is offered.
        auto* widget = dynamic_cast<vesk_ui::Button*>(harness.find_by_id(name));
        return widget != nullptr ? widget->label() : std::string();
    }
    void click(std::string_view name)
    {
        // A failed assertion returns from click() only, skipping settle(); the calling test
        // carries on with its next line.
        ASSERT_TRUE(harness.click_id(name)) << name;
        settle();
    }

    // The order of these three members matters. The services are built over the machine, and the
    // harness builds its pane from a lambda that takes the address of services through this.
    // Declared this way, the harness is also destroyed first.
    std::shared_ptr<sim::Machine> machine;
    os_actions::Services services;
    vesk_ui::testing::Harness harness;
};

// Widget names end in this id, while the simulator's own call names, such as "bluez.pair:", take
// the raw path.
std::string id_of(const std::string& path) { return bluetooth_device_id(path); }

TEST(BluetoothView, EmptyListSaysWhatToDo)
{
    PaneHarness idle(empty_machine);
    EXPECT_TRUE(idle.shows("No devices found. Put a device in pairing mode, then start discovery."));
    EXPECT_EQ(idle.button("settings.bluetooth.scan"), "Find devices");

    PaneHarness looking(empty_discovering_machine);
    EXPECT_TRUE(looking.shows("Looking for nearby devices\u2026"));
    EXPECT_EQ(looking.button("settings.bluetooth.scan"), "Stop discovery");
}

TEST(BluetoothView, NearbyDeviceOffersPairAndDetailsOnly)
{
    PaneHarness h;
    const std::string id = id_of(phone);
    EXPECT_EQ(h.button("settings.bluetooth.pair." + id), "Pair");
    EXPECT_EQ(h.button("settings.bluetooth.details." + id), "Details");
    EXPECT_TRUE(h.shows("Nearby"));
    h.click("settings.bluetooth.details." + id);
    EXPECT_EQ(h.button("settings.bluetooth.details." + id), "Less");
    EXPECT_TRUE(h.shows("7C:04:D0:A1:55:C3"));
    // Checked with the details open, since the headset's trusted control is looked for in the same
    // state; with them closed, a missing control would say little.
    EXPECT_EQ(h.harness.find_by_id("settings.bluetooth.trusted." + id), nullptr);
    EXPECT_EQ(h.harness.find_by_id("bluetooth.alias." + id), nullptr);
    EXPECT_EQ(h.button("settings.bluetooth.forget." + id), "");
}

TEST(BluetoothView, ConnectedHeadsetShowsBatteryAndTheSoundNote)
{
    PaneHarness h;
    const std::string id = id_of(headset);
    EXPECT_TRUE(h.shows("Connected \u00b7 Battery 80%"));
    EXPECT_EQ(h.button("settings.bluetooth.disconnect." + id), "Disconnect");
    // The mouse is paired but not connected, so it gets the opposite action to the headset.
    EXPECT_EQ(h.button("settings.bluetooth.connect." + id_of(mouse)), "Connect");
    h.click("settings.bluetooth.details." + id);
    EXPECT_TRUE(h.shows("-54 dBm"));
    EXPECT_TRUE(h.shows("Sound exposes profiles and codecs only when PipeWire reports selectable capabilities."));
    EXPECT_NE(h.harness.find_by_id("settings.bluetooth.trusted." + id), nullptr);
    EXPECT_EQ(h.button("settings.bluetooth.rename." + id), "Rename");
}

TEST(BluetoothView, PairingDeviceOffersCancelAndOthersKeepTheirAction)
{
    PaneHarness h;
    // The long delay holds the pairing open, so that the cancel button is there to be checked and
    // pressed.
    h.machine->set_delays(sim::Delays{.pairing = std::chrono::seconds(30)});
    h.click("settings.bluetooth.pair." + id_of(phone));
    EXPECT_EQ(h.button("settings.bluetooth.cancel." + id_of(phone)), "Cancel pairing");
    // Flaky is the other visible, unpaired device: one pairing in progress must not change its
    // button.
    EXPECT_EQ(h.button("settings.bluetooth.pair." + id_of(flaky)), "Pair");
    EXPECT_TRUE(h.shows("Pairing Phone\u2026 Security prompts appear in system UI."));
    // Once the pairing has reached the stack (the machine's slow call runs),
    // cancelling ends it through the worker.
    ASSERT_TRUE(h.harness.run_until([&] { return h.machine->long_call_running("bluez.pair:" + std::string(phone)); }));
    // A second press where the first one was, within a double-click, is
    // the rest of that double-click: the person's own click comes later.
    h.harness.advance(vesk_ui::double_click_time);
    h.click("settings.bluetooth.cancel." + id_of(phone));
    // The outcome arrives after the click, so frames are run until the message appears. Only then
    // is the button expected to be back at "Pair".
    EXPECT_TRUE(h.harness.run_until([&] {
        return h.shows("Could not pair Phone: Pairing was cancelled. Check that it is awake and in pairing mode, "
                       "then retry.");
    }));
    EXPECT_EQ(h.button("settings.bluetooth.pair." + id_of(phone)), "Pair");
}

TEST(BluetoothView, FirstForgetClickAsksForConfirmation)
{
    PaneHarness h;
    h.click("settings.bluetooth.details." + id_of(mouse));
    EXPECT_EQ(h.button("settings.bluetooth.forget." + id_of(mouse)), "Forget\u2026");
    h.click("settings.bluetooth.forget." + id_of(mouse));
    EXPECT_EQ(h.button("settings.bluetooth.forget." + id_of(mouse)), "Confirm forget");
    EXPECT_TRUE(h.shows("Forget Mouse? This removes its bond and keys."));
    // The mouse is still waiting for its confirmation when the headset is opened. The headset must
    // start from the first label, so one device's confirmation can't carry over to another. No
    // second click is made, so nothing is forgotten here.
    h.click("settings.bluetooth.details." + id_of(headset));
    EXPECT_EQ(h.button("settings.bluetooth.forget." + id_of(headset)), "Forget\u2026");
}

TEST(BluetoothView, TrustToggleChangesTheDevice)
{
    PaneHarness h;
    h.click("settings.bluetooth.details." + id_of(mouse));
    h.click("settings.bluetooth.trusted." + id_of(mouse));
    EXPECT_TRUE(h.shows("Mouse is now trusted."));
    // Read back through the service and not from the pane's message. Index 1 is the mouse, second
    // in machine_text, where trusted starts as false.
    auto devices = h.services.bluez->devices().value();
    EXPECT_TRUE(devices.at(1).trusted);
}

} // namespace

