#pragma once

// A small machine for the Bluetooth pane's tests, and the application's two
// cells as the pane factory hands them over.

#include <memory>
#include <string>
#include <string_view>

#include "actions/operation_encoding.hpp"
#include "operation_status.hpp"
#include "os_actions/bluez.hpp"
#include "sim/machine.hpp"
#include "sim/testing.hpp"

namespace bluetooth_fixture {

inline constexpr std::string_view machine_text = sim::testing::bluetooth_machine_text();

using sim::testing::bluetooth_devices::headset;
using sim::testing::bluetooth_devices::mouse;
using sim::testing::bluetooth_devices::phone;
using sim::testing::bluetooth_devices::speaker;
using sim::testing::bluetooth_devices::away;
using sim::testing::bluetooth_devices::flaky;

using Op = settings::actions::BluetoothOperation;

inline std::string key_of(const Op& operation)
{
    return settings::actions::operation_key(settings::actions::bluetooth_operation_id, operation);
}

// The application's side of the cells: it publishes a command with Pending,
// as it does when it accepts an operation.
struct AppCells {
    settings::CommandCell commands{settings::DeviceLocalCommand::none()};
    settings::StatusCell status{settings::OperationStatus::idle()};

    void accept(const Op& operation)
    {
        status.publish(settings::OperationStatus::pending(key_of(operation)));
        commands.publish(settings::DeviceLocalCommand{operation});
    }
};

} // namespace bluetooth_fixture
