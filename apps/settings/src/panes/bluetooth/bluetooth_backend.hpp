#pragma once

// The Bluetooth pane's way to the Bluetooth stack, and how a device is named
// in the pane's form keys and control names.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "os_actions/bluez.hpp"

namespace settings::panes {

using os_actions::bluez::BluetoothDevice;

// Forwards one to one to the Bluetooth service. It holds no state of its own,
// so the pairing worker shares it with the pane. Without a service (the
// machine could not be opened) it forwards to the service layer's
// unavailable Bluetooth, so every call fails with one sentence.
class BluetoothBackend {
public:
    explicit BluetoothBackend(std::shared_ptr<os_actions::bluez::Bluez> service);

    vesk::Result<std::vector<BluetoothDevice>> devices() const;
    vesk::Result<bool> is_powered() const;
    vesk::Result<bool> is_scanning() const;
    vesk::Status set_powered(bool enabled) const;
    vesk::Status start_scan() const;
    vesk::Status stop_scan() const;
    vesk::Result<std::optional<std::string>> pair(const std::string& path) const;
    vesk::Status cancel_pairing(const std::string& path) const;
    vesk::Status connect(const std::string& path) const;
    vesk::Status disconnect(const std::string& path) const;
    vesk::Status set_trusted(const std::string& path, bool trusted) const;
    vesk::Status set_alias(const std::string& path, const std::string& alias) const;
    vesk::Status forget(const std::string& path) const;
    // Where the stack's coming onto the system can be seen; none where it
    // cannot.
    std::shared_ptr<os_actions::ServicePresence> presence() const;

private:
    std::shared_ptr<os_actions::bluez::Bluez> service_;
};

// The id of a device in form keys and control names, made from its whole
// object path so that one device name on two adapters gives two ids: the
// leading "/" is dropped, every other "/" becomes "-", letters, digits and
// "_" stay, and any other byte becomes "~" and two hex digits. A path that
// does not begin with "/" starts with "~~". Different paths give different
// ids, and an id never holds a ".", which separates the parts of a key.
std::string bluetooth_device_id(std::string_view path);

// "bluetooth.device." + the device id + "." + the action word.
std::string bluetooth_device_key(std::string_view path, std::string_view action);

} // namespace settings::panes
