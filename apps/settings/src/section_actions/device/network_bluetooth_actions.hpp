#pragma once

// The Network and Bluetooth sections as the catalogue offers them.
//
// Calls the catalogue makes, one per section, each built afresh per request:
//   section_actions::device::network_section() -> vesk_actions::Resource
//   section_actions::device::bluetooth_section(bluez) -> vesk_actions::Resource
// Both return the section resource without its leading "open" action, which
// the catalogue inserts.

#include <optional>
#include <string_view>
#include <vector>

#include "actions/connectivity_operations.hpp"
#include "base/result.hpp"
#include "os_actions/bluez.hpp"
#include "vesk_actions/binding.hpp"
#include "vesk_actions/resource.hpp"

namespace settings::section_actions::device {

// "settings.section:network": "wifi" and the ten unit actions.
vesk_actions::Resource network_section();

// "settings.section:bluetooth": "bluetooth", "scan", "refresh", and one
// "settings.bluetooth-device:" child per listed device (the first 256); a
// failed listing gives no children.
vesk_actions::Resource bluetooth_section(os_actions::bluez::Bluez& bluez);
vesk_actions::Resource bluetooth_section_from(const vesk::Result<std::vector<os_actions::bluez::BluetoothDevice>>& devices);
// A "settings.bluetooth-device:" id the last listing did not hold (a device
// that appeared after it, while the list is read again): its actions, so a
// request for it is judged against a fresh read of the service, bounded by
// its time-out, instead of being refused as no resource. None for any other
// id.
std::optional<vesk_actions::Resource> unlisted_bluetooth_device(std::string_view resource_id);

// An effect unit action on "settings.bluetooth-operation" with that contract;
// none when the operation cannot be encoded.
std::optional<vesk_actions::ActionSpec> bluetooth_unit_spec(std::string_view verb, std::string_view label,
                                                            const actions::BluetoothOperation& operation,
                                                            std::initializer_list<std::string_view> tags);

// The Network pane's Wi-Fi toggle ("network.wifi_enabled") on "wifi".
std::optional<vesk_actions::ActionBinding> network_unit_binding();
// The Bluetooth pane's power toggle ("bluetooth.enabled") on "bluetooth".
// Devices play no part in it, so the section is rebuilt without asking for
// them.
std::optional<vesk_actions::ActionBinding> bluetooth_unit_binding();

} // namespace settings::section_actions::device
