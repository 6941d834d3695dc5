/*
 * Describes one simulated Bluetooth machine as JSON, names its devices by path, and plays the
 * application's part in starting an operation. Tests build a machine from the text and then pick
 * devices through the path constants, so each constant has to equal a "path" in the JSON. AppCells
 * turns one operation into both a status and a command, which keeps the two about the same
 * request.
 */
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

// The order of the devices counts as well as their values, because a test reads the mouse by
// index; add new ones at the end. The headset's signal of -54 and battery of 80 are expected on
// screen as "-54 dBm" and "Battery 80%".
inline constexpr std::string_view machine_text = R"({
  "bluetooth": {
    "adapter": {"address": "F4:00:00:00:00:01", "powered": true, "discovering": false},
    "devices": [
      {"path": "/org/bluez/hci0/dev_HEADSET", "address": "38:18:4C:5E:21:A7", "name": "Headset",
       "alias": "", "icon": "audio-headset", "signal": -54, "battery": 80,
       "paired": true, "trusted": true, "connected": true, "in_range": true, "visible": true},
      {"path": "/org/bluez/hci0/dev_MOUSE", "address": "E4:17:D8:90:3B:02", "name": "Mouse",
       "icon": "input-mouse", "paired": true, "trusted": false, "connected": false, "in_range": true},
      {"path": "/org/bluez/hci0/dev_PHONE", "address": "7C:04:D0:A1:55:C3", "name": "Phone",
       "icon": "phone", "paired": false, "in_range": true, "visible": true},
      {"path": "/org/bluez/hci0/dev_SPEAKER", "address": "00:1A:7D:DA:71:13", "name": "Speaker",
       "icon": "audio-speaker", "paired": false, "in_range": true, "visible": false},
      {"path": "/org/bluez/hci0/dev_AWAY", "address": "00:00:00:00:00:09", "name": "Far away",
       "icon": "computer", "paired": true, "in_range": false},
      {"path": "/org/bluez/hci0/dev_FLAKY", "address": "00:00:00:00:00:0A", "name": "Flaky",
       "icon": "audio-headphones", "paired": false, "in_range": true, "visible": true,
       "connect_error": "br-connection-profile-unavailable"}
    ]
  }
})";

inline const std::string headset = "/org/bluez/hci0/dev_HEADSET";
inline const std::string mouse = "/org/bluez/hci0/dev_MOUSE";
inline const std::string phone = "/org/bluez/hci0/dev_PHONE";
inline const std::string speaker = "/org/bluez/hci0/dev_SPEAKER";
inline const std::string away = "/org/bluez/hci0/dev_AWAY";
inline const std::string flaky = "/org/bluez/hci0/dev_FLAKY";

using Op = settings::actions::BluetoothOperation;

// The key comes from the operation's content together with the Bluetooth operation id, so the
// caller needs no separate key.
inline std::string key_of(const Op& operation)
{
    return settings::actions::operation_key(settings::actions::bluetooth_operation_id, operation);
}

// The application's side of the cells: it publishes a command with Pending,
// as it does when it accepts an operation.
struct AppCells {
    // Both cells start at rest, with no command and an idle status, until accept() is called.
    settings::CommandCell commands{settings::DeviceLocalCommand::none()};
    settings::StatusCell status{settings::OperationStatus::idle()};

    void accept(const Op& operation)
    {
        // Pending is published before the command, so whoever reacts to the command finds its
        // status already there.
        status.publish(settings::OperationStatus::pending(key_of(operation)));
        commands.publish(settings::DeviceLocalCommand{operation});
    }
};

} // namespace bluetooth_fixture
