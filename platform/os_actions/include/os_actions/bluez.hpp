#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "os_actions/service_presence.hpp"

// The Bluetooth stack: one adapter and the devices it knows.
namespace os_actions::bluez {

struct BluetoothDevice {
    std::string path;     // object path, e.g. "/org/bluez/hci0/dev_AA_BB_CC_DD_EE_FF"
    std::string address;  // "AA:BB:CC:DD:EE:FF"
    std::string name;     // the alias when one is set, else the device's own name
    std::string icon;     // e.g. "audio-headset", "input-mouse", "phone"
    std::optional<std::int16_t> signal;  // dBm
    std::optional<std::uint8_t> battery; // percent
    bool paired = false;
    bool trusted = false;
    bool connected = false;

    friend bool operator==(const BluetoothDevice&, const BluetoothDevice&) = default;
};

class Bluez {
public:
    virtual ~Bluez() = default;

    // In the service's order. With the adapter off only bonded devices stay.
    virtual vesk::Result<std::vector<BluetoothDevice>> devices() = 0;
    virtual vesk::Result<bool> is_powered() = 0;
    virtual vesk::Result<bool> is_scanning() = 0;
    virtual vesk::Status set_powered(bool enabled) = 0;
    virtual vesk::Status start_scan() = 0;
    virtual vesk::Status stop_scan() = 0;
    // Blocks for as long as pairing takes. Success with a text: the device
    // paired but the connection that follows failed with that text.
    virtual vesk::Result<std::optional<std::string>> pair(const std::string& path) = 0;
    virtual vesk::Status cancel_pairing(const std::string& path) = 0;
    virtual vesk::Status connect(const std::string& path) = 0;
    virtual vesk::Status disconnect(const std::string& path) = 0;
    virtual vesk::Status set_trusted(const std::string& path, bool trusted) = 0;
    // An empty alias returns the device to its own name.
    virtual vesk::Status set_alias(const std::string& path, const std::string& alias) = 0;
    virtual vesk::Status forget(const std::string& path) = 0;

    // Where the Bluetooth service's coming onto the system can be seen;
    // none where it cannot.
    virtual std::shared_ptr<ServicePresence> presence() { return nullptr; }
};

} // namespace os_actions::bluez
