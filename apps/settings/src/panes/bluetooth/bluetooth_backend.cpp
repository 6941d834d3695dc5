/*
 * Passes the pane's Bluetooth requests on to the service and turns device object paths into form
 * keys. The constructor guarantees a service object, so the forwarding methods call it without a
 * null check. Key building goes from path to id to full key, escaping what could be confused with
 * a separator.
 */
#include "panes/bluetooth/bluetooth_backend.hpp"

#include <fmt/format.h>

#include "os_actions/unavailable.hpp"

namespace settings::panes {

namespace {

bool plain(char c)
{
    // Tests the ASCII ranges directly, so the result does not depend on the locale. "-", "." and
    // "~" are not plain, which keeps them free for use as separators and marks.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

} // namespace

BluetoothBackend::BluetoothBackend(std::shared_ptr<os_actions::bluez::Bluez> service)
    : service_(service ? std::move(service) : std::make_shared<os_actions::UnavailableBluez>())
{
}

vesk::Result<std::vector<BluetoothDevice>> BluetoothBackend::devices() const { return service_->devices(); }
vesk::Result<bool> BluetoothBackend::is_powered() const { return service_->is_powered(); }
vesk::Result<bool> BluetoothBackend::is_scanning() const { return service_->is_scanning(); }
vesk::Status BluetoothBackend::set_powered(bool enabled) const { return service_->set_powered(enabled); }
vesk::Status BluetoothBackend::start_scan() const { return service_->start_scan(); }
vesk::Status BluetoothBackend::stop_scan() const { return service_->stop_scan(); }

vesk::Result<std::optional<std::string>> BluetoothBackend::pair(const std::string& path) const
{
    return service_->pair(path);
}

vesk::Status BluetoothBackend::cancel_pairing(const std::string& path) const { return service_->cancel_pairing(path); }
vesk::Status BluetoothBackend::connect(const std::string& path) const { return service_->connect(path); }
vesk::Status BluetoothBackend::disconnect(const std::string& path) const { return service_->disconnect(path); }

vesk::Status BluetoothBackend::set_trusted(const std::string& path, bool trusted) const
{
    return service_->set_trusted(path, trusted);
}

vesk::Status BluetoothBackend::set_alias(const std::string& path, const std::string& alias) const
{
    return service_->set_alias(path, alias);
}

vesk::Status BluetoothBackend::forget(const std::string& path) const { return service_->forget(path); }

std::shared_ptr<os_actions::ServicePresence> BluetoothBackend::presence() const { return service_->presence(); }

std::string bluetooth_device_id(std::string_view path)
{
    // "/org/bluez/hci0" becomes "org-bluez-hci0", while "a-b" becomes "~~a~2db". The mark "~~"
    // cannot come from an escape, since there "~" is followed by a hex digit.
    std::string id;
    id.reserve(path.size());
    if (path.starts_with('/'))
        path.remove_prefix(1);
    else
        id += "~~";
    // The cast to unsigned keeps a byte above 0x7f at two digits: 0xc3 gives "~c3".
    for (char c : path) {
        if (plain(c))
            id += c;
        else if (c == '/')
            id += '-';
        else
            id += fmt::format("~{:02x}", static_cast<unsigned char>(c));
    }
    return id;
}

std::string bluetooth_device_key(std::string_view path, std::string_view action)
{
    return fmt::format("bluetooth.device.{}.{}", bluetooth_device_id(path), action);
}

} // namespace settings::panes
