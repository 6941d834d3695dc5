#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "base/testing/temp_dir.hpp"
#include "sim/machine.hpp"

// Helpers for tests that run services against a small fixture machine.
namespace sim::testing {

// A machine held only in memory, with every delay at zero. A fixture that
// does not read ends the test program: it is the test's own text.
std::shared_ptr<Machine> machine_from(std::string_view state_text);

// The same machine kept in `state_file`, so a second Machine can reload it.
std::shared_ptr<Machine> machine_in_file(std::string_view state_text, const std::filesystem::path& state_file);

// The seed machine's text with every delay at zero, changed by `edit`: for
// a machine kept in a file that other programs (the stand-ins) read too.
std::string seed_text_without_delays(const std::function<void(Json&)>& edit = {});

// A fresh folder under the system's temporary folder, removed on drop.
using TempDir = vesk::testing::TempDir;

// A Bluetooth adapter, powered, with one device of each kind the services
// tell apart: connected, paired, discoverable, hidden, out of range, and one
// whose connecting fails.
constexpr std::string_view bluetooth_machine_text()
{
    return R"({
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
}

// The object paths of that machine's devices.
namespace bluetooth_devices {
inline const std::string headset = "/org/bluez/hci0/dev_HEADSET";
inline const std::string mouse = "/org/bluez/hci0/dev_MOUSE";
inline const std::string phone = "/org/bluez/hci0/dev_PHONE";
inline const std::string speaker = "/org/bluez/hci0/dev_SPEAKER";
inline const std::string away = "/org/bluez/hci0/dev_AWAY";
inline const std::string flaky = "/org/bluez/hci0/dev_FLAKY";
} // namespace bluetooth_devices

} // namespace sim::testing
