/*
 * Carries out Bluetooth operations as BlueZ calls over one shared bus object. Adapter and device
 * properties are not kept between operations: each one on a device first looks up the adapter
 * again and checks that the device path lies under it. Several changes compare the value just read
 * with the one wanted and succeed without a call when they agree. Pairing takes the longest path:
 * it starts the agent if needed, waits for Pair, marks the device trusted and then connects.
 */
#include "bluez.hpp"

#include <fmt/format.h>

#include "name_presence.hpp"
#include "pairing_agent.hpp"
#include "os_actions/unavailable.hpp"

namespace system_backend {

namespace {

using detail::read;

const detail::Target bluez{"org.bluez", vesk::services::bluetooth};
constexpr const char* adapter_interface = "org.bluez.Adapter1";
constexpr const char* bluez_device_interface = "org.bluez.Device1";
constexpr const char* battery_interface = "org.bluez.Battery1";

// BlueZ refuses longer names.
constexpr std::size_t alias_limit = 248;

// Pairing waits for the person at the other device; connecting for a page.
constexpr std::chrono::seconds pairing_timeout{60};
constexpr std::chrono::seconds connect_timeout{30};

// A device call where BlueZ's "already so" answer is the value in force.
vesk::Status device_call(detail::Bus& bus, const std::string& path, const std::string& method,
                         std::chrono::milliseconds timeout, const std::string& already)
{
    auto done = bus.with_proxy<bool>(bluez, path, [&](sdbus::IProxy& proxy) {
        auto message = proxy.createMethodCall(bluez_device_interface, method);
        try {
            // left() cuts the given limit down to what remains of the whole operation, so a long
            // limit has effect only while a LongOperation is in force on this thread.
            proxy.callMethod(message, detail::Bus::microseconds(bus.left(timeout)));
        } catch (const sdbus::Error& error) {
            // Only the error named by the caller counts as success. A Connect answered with
            // AlreadyConnected ends well, while another error is thrown on to with_proxy.
            if (error.getName() != already)
                throw;
        }
        return true;
    });
    if (!done)
        return std::unexpected(done.error());
    return {};
}

// BlueZ's names for a pairing that was called off, by either side or by
// the agent.
bool pairing_cancelled(const std::string& name)
{
    return name == "org.bluez.Error.AuthenticationCanceled" || name == "org.bluez.Error.Canceled";
}

// With the adapter on, each of its devices is shown. With it off, only paired ones are, as pair()
// refuses to work without power.
bool listed(const detail::Properties& device, bool powered)
{
    return powered || read<bool>(device, "Paired").value_or(false);
}

// The map must hold the device interface, or at() throws; devices() checks this before calling.
os_actions::bluez::BluetoothDevice to_record(const std::string& path, const std::map<std::string, detail::Properties>& interfaces)
{
    const auto& device = interfaces.at(bluez_device_interface);
    os_actions::bluez::BluetoothDevice out;
    out.path = path;
    out.address = read<std::string>(device, "Address").value_or("");
    // The name falls back from Alias to Name to the address, so the address has to be filled in
    // first. A device with neither name is shown by its address.
    out.name = read<std::string>(device, "Alias").value_or(read<std::string>(device, "Name").value_or(out.address));
    out.icon = read<std::string>(device, "Icon").value_or("");
    // There is no default here: a missing RSSI stays missing instead of reading as a signal of 0.
    // The battery level below is treated alike.
    out.signal = read<std::int16_t>(device, "RSSI");
    out.paired = read<bool>(device, "Paired").value_or(false);
    out.trusted = read<bool>(device, "Trusted").value_or(false);
    out.connected = read<bool>(device, "Connected").value_or(false);
    if (auto battery = interfaces.find(battery_interface); battery != interfaces.end())
        out.battery = read<std::uint8_t>(battery->second, "Percentage");
    return out;
}

} // namespace

// The presence is built from the member bus_, since the parameter has already been moved from.
// This relies on bus_ being declared before presence_.
SystemBluez::SystemBluez(std::shared_ptr<detail::Bus> bus)
    : bus_(std::move(bus)), presence_(std::make_shared<detail::NamePresence>(bus_, bluez.service))
{
}

SystemBluez::~SystemBluez() = default;

vesk::Result<SystemBluez::Adapter> SystemBluez::adapter()
{
    auto objects = VESK_TRY(bus_->managed_objects(bluez, "/"));
    for (auto& [path, interfaces] : objects)
        if (auto found = interfaces.find(adapter_interface); found != interfaces.end())
            return Adapter{path, std::move(found->second)};
    return vesk::fail("No Bluetooth adapter is present");
}

vesk::Result<detail::Properties> SystemBluez::device(const std::string& path)
{
    auto adapter = VESK_TRY(this->adapter());
    // The added slash makes the match end at a whole path element: with the adapter at
    // /org/bluez/hci1, a device below /org/bluez/hci10 is turned away.
    if (!path.starts_with(adapter.path + "/"))
        return vesk::fail(fmt::format("No Bluetooth device at {}", path));
    auto properties = bus_->get_all(bluez, path, bluez_device_interface);
    if (!properties)
        return vesk::fail(fmt::format("No Bluetooth device at {}", path));
    return properties;
}

vesk::Result<std::vector<os_actions::bluez::BluetoothDevice>> SystemBluez::devices()
{
    // One reply supplies the adapter, its power state and the devices, so they belong to the same
    // moment. Calling adapter() here would take a second reply.
    auto objects = VESK_TRY(bus_->managed_objects(bluez, "/"));
    std::optional<std::string> adapter_path;
    bool powered = false;
    for (auto& [path, interfaces] : objects)
        if (auto found = interfaces.find(adapter_interface); found != interfaces.end()) {
            adapter_path = path;
            powered = read<bool>(found->second, "Powered").value_or(false);
            break;
        }
    if (!adapter_path)
        return vesk::fail("No Bluetooth adapter is present");
    std::vector<os_actions::bluez::BluetoothDevice> out;
    for (auto& [path, interfaces] : objects) {
        auto device = interfaces.find(bluez_device_interface);
        // A device without an Adapter property compares unequal to the path, so it is skipped like
        // a device of another adapter.
        if (device == interfaces.end() || read<sdbus::ObjectPath>(device->second, "Adapter") != *adapter_path)
            continue;
        if (listed(device->second, powered))
            out.push_back(to_record(path, interfaces));
    }
    return out;
}

vesk::Result<bool> SystemBluez::is_powered()
{
    auto adapter = VESK_TRY(this->adapter());
    return read<bool>(adapter.properties, "Powered").value_or(false);
}

vesk::Result<bool> SystemBluez::is_scanning()
{
    auto adapter = VESK_TRY(this->adapter());
    return read<bool>(adapter.properties, "Powered").value_or(false) &&
           read<bool>(adapter.properties, "Discovering").value_or(false);
}

vesk::Status SystemBluez::set_powered(bool enabled)
{
    auto adapter = VESK_TRY(this->adapter());
    // The optional is compared directly, without a default: if Powered is missing it equals
    // neither true nor false, and the property is still set. set_trusted() does the same.
    if (read<bool>(adapter.properties, "Powered") == enabled)
        return {};
    return bus_->set_property(bluez, adapter.path, adapter_interface, "Powered", sdbus::Variant(enabled));
}

// Needs a powered adapter; if discovery is already on, this succeeds without sending
// StartDiscovery again.
vesk::Status SystemBluez::start_scan()
{
    auto adapter = VESK_TRY(this->adapter());
    if (!read<bool>(adapter.properties, "Powered").value_or(false))
        return vesk::fail("Bluetooth is off");
    if (read<bool>(adapter.properties, "Discovering").value_or(false))
        return {};
    return bus_->call(bluez, adapter.path, adapter_interface, "StartDiscovery", bus_->limit());
}

vesk::Status SystemBluez::stop_scan()
{
    auto adapter = VESK_TRY(this->adapter());
    if (!read<bool>(adapter.properties, "Discovering").value_or(false))
        return {};
    return bus_->call(bluez, adapter.path, adapter_interface, "StopDiscovery", bus_->limit());
}

// The lock keeps two pairings that begin together from starting two agents. A failed start leaves
// agent_ empty, so the next pairing tries again. Once set, agent_ is not replaced, which lets
// pair() use it after the lock is released.
vesk::Status SystemBluez::ensure_agent()
{
    std::lock_guard lock(agent_mutex_);
    if (agent_)
        return {};
    agent_ = VESK_TRY(PairingAgent::start(*bus_, bluez));
    return {};
}

// Success carries an optional text: empty when the device is paired and connected, filled with the
// reason when it was paired and trusted but could not connect. A failed connection therefore does
// not make the pairing look failed.
vesk::Result<std::optional<std::string>> SystemBluez::pair(const std::string& path)
{
    auto adapter = VESK_TRY(this->adapter());
    if (!read<bool>(adapter.properties, "Powered").value_or(false))
        return vesk::fail("Bluetooth is off");
    auto device = VESK_TRY(this->device(path));
    if (read<bool>(device, "Paired").value_or(false))
        return vesk::fail("The device is already paired");
    VESK_TRY_VOID(ensure_agent());

    // Pairing waits for the person at the other device, then connects.
    detail::Bus::LongOperation pairing(pairing_timeout + connect_timeout);
    // The agent is told of the path before Pair is sent, because BlueZ may turn to it while that
    // call is still waiting.
    agent_->expect(path);
    bool cancelled = false;
    auto paired = bus_->with_proxy<bool>(bluez, path, [&](sdbus::IProxy& proxy) {
        auto message = proxy.createMethodCall(bluez_device_interface, "Pair");
        // This flag has to be on the message before it is sent; it lets polkit ask the user for
        // authorization instead of refusing at once.
        detail::allow_interactive_authorization(message);
        try {
            // Pairing and connecting share one window of at least 60 + 30 = 90 seconds, and Pair
            // may use 60 of it. If Pair takes 50 seconds, about 40 remain and Connect still gets
            // its full 30.
            proxy.callMethod(message, detail::Bus::microseconds(bus_->left(pairing_timeout)));
        } catch (const sdbus::Error& error) {
            // A cancellation is noted in a flag instead of thrown on, so it gets its own sentence
            // below and not the general translation of bus errors.
            if (!pairing_cancelled(error.getName()))
                throw;
            cancelled = true;
        }
        return true;
    });
    // Placed ahead of the checks on the result, so that a failed or cancelled pairing also
    // withdraws the path from the agent.
    agent_->forget(path);
    if (!paired)
        return std::unexpected(paired.error());
    if (cancelled)
        return vesk::fail("Pairing was cancelled");
    // A device paired from here is one the user trusts to reconnect.
    VESK_TRY_VOID(bus_->set_property(bluez, path, bluez_device_interface, "Trusted", sdbus::Variant(true)));
    if (auto connected = device_call(*bus_, path, "Connect", connect_timeout, "org.bluez.Error.AlreadyConnected");
        !connected)
        return std::optional<std::string>(connected.error().text);
    return std::optional<std::string>();
}

// Can be called while pair() waits on another thread, as pair() holds no lock during the Pair
// call. That call then ends with an error, which pair() reports as a cancellation if
// pairing_cancelled() knows its name.
vesk::Status SystemBluez::cancel_pairing(const std::string& path)
{
    VESK_TRY_VOID(device(path));
    return bus_->call(bluez, path, bluez_device_interface, "CancelPairing", bus_->limit());
}

vesk::Status SystemBluez::connect(const std::string& path)
{
    auto device = VESK_TRY(this->device(path));
    // Tested before Paired, so a device that is connected without being paired counts as success.
    if (read<bool>(device, "Connected").value_or(false))
        return {};
    if (!read<bool>(device, "Paired").value_or(false))
        return vesk::fail("The device is not paired");
    // Without this, left() would hold the 30 seconds down to the bus's own time-out when that is
    // shorter.
    detail::Bus::LongOperation connecting(connect_timeout);
    return device_call(*bus_, path, "Connect", connect_timeout, "org.bluez.Error.AlreadyConnected");
}

vesk::Status SystemBluez::disconnect(const std::string& path)
{
    auto device = VESK_TRY(this->device(path));
    if (!read<bool>(device, "Connected").value_or(false))
        return {};
    // The device may drop its link between the read above and this call; the NotConnected answer
    // then still counts as success.
    return device_call(*bus_, path, "Disconnect", bus_->limit(), "org.bluez.Error.NotConnected");
}

vesk::Status SystemBluez::set_trusted(const std::string& path, bool trusted)
{
    auto device = VESK_TRY(this->device(path));
    if (read<bool>(device, "Trusted") == trusted)
        return {};
    return bus_->set_property(bluez, path, bluez_device_interface, "Trusted", sdbus::Variant(trusted));
}

vesk::Status SystemBluez::set_alias(const std::string& path, const std::string& alias)
{
    // The limit counts bytes, not letters: 124 two-byte letters make 248 and pass, 125 make 250
    // and are refused.
    if (alias.size() > alias_limit)
        return vesk::fail(fmt::format("A device name can be at most {} bytes long", alias_limit));
    VESK_TRY_VOID(device(path));
    // BlueZ takes an empty alias as "use the device's own name".
    return bus_->set_property(bluez, path, bluez_device_interface, "Alias", sdbus::Variant(alias));
}

vesk::Status SystemBluez::forget(const std::string& path)
{
    auto adapter = VESK_TRY(this->adapter());
    VESK_TRY_VOID(device(path));
    // RemoveDevice belongs to the adapter and takes the device as an argument, so both are looked
    // up first. The argument must be an ObjectPath, as D-Bus gives plain strings a different type.
    return bus_->call(bluez, adapter.path, adapter_interface, "RemoveDevice", bus_->limit(), sdbus::ObjectPath(path));
}

} // namespace system_backend
