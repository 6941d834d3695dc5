// The application started for the real machine (VESK_MACHINE=system): a
// Bluetooth operation from the desktop's action host goes through the
// executor and the pane to BlueZ on the system bus, here a private bus with
// a mock BlueZ on it.

#include <memory>
#include <string_view>

#include <gtest/gtest.h>

#include "actions/operation_encoding.hpp"
#include "base/testing/scoped_env.hpp"
#include "bus_fixture.hpp"
#include "test_support.hpp"
#include "vesk_ui/testing/harness.hpp"

namespace settings {
namespace {

using vesk_ui::PollOutcome;
using vesk_ui::StartOutcome;

constexpr std::uint8_t effect = 1;
constexpr const char* bluez = "org.bluez";
constexpr const char* adapter_path = "/org/bluez/hci0";

TEST(SystemMachine, BluetoothPowerOffFromTheActionHostReachesBlueZ)
{
    testing::IsolatedHome home;
    vesk::testing::ScopedEnv machine_kind{"VESK_MACHINE", "system"};
    auto bus = system_backend::testing::MockBus::start();
    ASSERT_TRUE(bus);
    ASSERT_TRUE(bus->start_template("bluez5", bluez));
    bus->call(bluez, "/", "org.bluez.Mock", "AddAdapter", std::string("hci0"), std::string("vesk"));
    ASSERT_TRUE(bus->property(bluez, adapter_path, "org.bluez.Adapter1", "Powered").get<bool>());

    SettingsApp* app = nullptr;
    vesk_ui::testing::Harness harness(
        [&]() -> vesk_ui::WidgetBox {
            // The start-up path of the program, which reads VESK_MACHINE.
            auto made = SettingsApp::create();
            app = made.get();
            return made;
        },
        testing::AppHarness::default_options());
    harness.run_until_settled(20);

    auto start = harness.start_operation(effect, actions::bluetooth_operation_id, R"({"SetPowered":{"enabled":false}})");
    ASSERT_TRUE(std::holds_alternative<StartOutcome::Started>(start.outcome.value));
    EXPECT_EQ(harness.poll_until_done(start.handle), PollOutcome::completed(start.handle, "Bluetooth disabled."));
    EXPECT_EQ(app->current_pane(), sections::bluetooth);
    EXPECT_FALSE(bus->property(bluez, adapter_path, "org.bluez.Adapter1", "Powered").get<bool>());
}

} // namespace
} // namespace settings
