/*
 * Acts as the Bluetooth stack on top of the `bluetooth` section of the machine's JSON state: one
 * adapter and a list of devices addressed by path. Requests first resolve the adapter, and most
 * device calls then go through `device_of`, which hides devices the stack would not list. A scan
 * marks devices `visible`, pairing bonds and tries to connect them, and `forget` undoes both.
 * Pairing is the one long call: it checks, waits without a state callback open and then checks
 * again before writing, and `cancel_pairing` can end the wait through a shared key.
 */
#include "sim_backend/bluez.hpp"

#include <fmt/format.h>

#include "sim/machine.hpp"
#include "sim/state_json.hpp"

namespace os_actions::bluez {

namespace {

using sim::Json;

// Compared with the string's size in bytes, so a name with non-ASCII characters reaches it with
// fewer characters.
constexpr std::size_t alias_limit = 248;
constexpr std::string_view no_adapter = "No Bluetooth adapter is present";

// The constness of `state` picks the overload: query and read callbacks get a read-only adapter,
// change callbacks one they can edit.
vesk::Result<const Json*> adapter_of(const Json& state) { return sim::member(state, "bluetooth", "adapter", no_adapter); }
vesk::Result<Json*> adapter_of(Json& state) { return sim::member(state, "bluetooth", "adapter", no_adapter); }

vesk::Status require_powered(const Json& adapter)
{
    if (!sim::flag(adapter, "powered"))
        return vesk::fail("Bluetooth is off");
    return {};
}

// Only called once the adapter is known, so the section exists.
const Json& devices_of(const Json& state) { return sim::list_at(state.at("bluetooth"), "devices"); }
Json& devices_of(Json& state) { return sim::list_at(state["bluetooth"], "devices"); }

// A device the stack lists: bonded ones always, others once discovered and
// only while the adapter is on.
bool listed(const Json& device, bool powered)
{
    // `visible` is kept when the adapter goes off, so an unpaired device drops out of the list and
    // returns once power is back.
    return sim::flag(device, "paired") || (powered && sim::flag(device, "visible"));
}

// The adapter is resolved first, so a machine without one reports that instead of a missing
// device. A device that exists but is not listed gets the same error as an unknown path.
vesk::Result<const Json*> device_of(const Json& state, const std::string& path)
{
    auto adapter = VESK_TRY(adapter_of(state));
    bool powered = sim::flag(*adapter, "powered");
    const Json* device = sim::find_by(devices_of(state), "path", path);
    if (device == nullptr || !listed(*device, powered))
        return vesk::fail(fmt::format("No Bluetooth device at {}", path));
    return device;
}

// Editable twin of the lookup above; keep the two in step, or reads and changes would disagree on
// which devices exist.
vesk::Result<Json*> device_of(Json& state, const std::string& path)
{
    auto adapter = VESK_TRY(adapter_of(state));
    bool powered = sim::flag(*adapter, "powered");
    Json* device = sim::find_by(devices_of(state), "path", path);
    if (device == nullptr || !listed(*device, powered))
        return vesk::fail(fmt::format("No Bluetooth device at {}", path));
    return device;
}

BluetoothDevice to_record(const Json& device)
{
    BluetoothDevice out;
    out.path = sim::text(device, "path");
    out.address = sim::text(device, "address");
    auto alias = sim::text(device, "alias");
    // The alias wins, then the device's own name, then its address, so `out.address` must be
    // filled in before this line.
    out.name = alias.empty() ? sim::text(device, "name", out.address) : alias;
    out.icon = sim::text(device, "icon");
    // A value that does not fit 16 bits is left out, as the cast would turn it into a different
    // signal strength.
    if (auto signal = sim::optional_int(device, "signal"); signal && *signal >= -32768 && *signal <= 32767)
        out.signal = static_cast<std::int16_t>(*signal);
    // Readings outside 0 to 100 are dropped, not clamped, so a bad one does not pass for an empty
    // or full battery.
    if (auto battery = sim::optional_int(device, "battery"); battery && *battery >= 0 && *battery <= 100)
        out.battery = static_cast<std::uint8_t>(*battery);
    out.paired = sim::flag(device, "paired");
    out.trusted = sim::flag(device, "trusted");
    out.connected = sim::flag(device, "connected");
    return out;
}

// `pair` registers its wait under this key and `cancel_pairing` looks it up, so both must build it
// here.
std::string pairing_key(const std::string& path) { return "bluez.pair:" + path; }

} // namespace

SimBluez::SimBluez(std::shared_ptr<sim::Machine> machine) : machine_(std::move(machine)) {}

vesk::Result<std::vector<BluetoothDevice>> SimBluez::devices()
{
    return machine_->query<std::vector<BluetoothDevice>>(
        "bluez.devices", [](const Json& state) -> vesk::Result<std::vector<BluetoothDevice>> {
            auto adapter = VESK_TRY(adapter_of(state));
            bool powered = sim::flag(*adapter, "powered");
            std::vector<BluetoothDevice> out;
            const auto& devices = devices_of(state);
            if (!devices.is_array())
                return out;
            for (const auto& device : devices)
                if (listed(device, powered)) {
                    auto record = to_record(device);
                    // With the adapter off, paired devices are still listed, but a link left in
                    // the state must not be shown as live.
                    if (!powered)
                        record.connected = false;
                    out.push_back(std::move(record));
                }
            return out;
        });
}

vesk::Result<bool> SimBluez::is_powered()
{
    return machine_->query<bool>("bluez.is_powered", [](const Json& state) -> vesk::Result<bool> {
        auto adapter = VESK_TRY(adapter_of(state));
        return sim::flag(*adapter, "powered");
    });
}

vesk::Result<bool> SimBluez::is_scanning()
{
    return machine_->query<bool>("bluez.is_scanning", [](const Json& state) -> vesk::Result<bool> {
        auto adapter = VESK_TRY(adapter_of(state));
        // A `discovering` flag left in the state does not count while the adapter is off.
        return sim::flag(*adapter, "powered") && sim::flag(*adapter, "discovering");
    });
}

vesk::Status SimBluez::set_powered(bool enabled)
{
    return machine_->change("bluez.set_powered", [&](Json& state) -> vesk::Status {
        auto adapter = VESK_TRY(adapter_of(state));
        // Setting the current value again succeeds without edits, so links and discovery are not
        // touched.
        if (sim::flag(*adapter, "powered") == enabled)
            return {};
        (*adapter)["powered"] = enabled;
        // Powering on has no counterpart to this: links dropped here stay down until something
        // connects them again.
        if (!enabled) {
            // Powering off drops every link and ends discovery.
            (*adapter)["discovering"] = false;
            auto& devices = devices_of(state);
            if (devices.is_array())
                for (auto& device : devices)
                    if (device.is_object())
                        device["connected"] = false;
        }
        return {};
    });
}

vesk::Status SimBluez::start_scan()
{
    return machine_->change("bluez.start_scan", [](Json& state) -> vesk::Status {
        auto adapter = VESK_TRY(adapter_of(state));
        VESK_TRY_VOID(require_powered(*adapter));
        (*adapter)["discovering"] = true;
        // Whatever is in range and discoverable answers the inquiry.
        auto& devices = devices_of(state);
        // A device without a `discoverable` entry counts as discoverable. The flag is only ever
        // set here, so devices found by an earlier scan stay listed even when they are now out of
        // range.
        if (devices.is_array())
            for (auto& device : devices)
                if (device.is_object() && sim::flag(device, "in_range") && sim::flag(device, "discoverable", true))
                    device["visible"] = true;
        return {};
    });
}

// Works with the adapter off too, and leaves `visible` alone so that found devices can still be
// paired after the scan.
vesk::Status SimBluez::stop_scan()
{
    return machine_->change("bluez.stop_scan", [](Json& state) -> vesk::Status {
        auto adapter = VESK_TRY(adapter_of(state));
        (*adapter)["discovering"] = false;
        return {};
    });
}

// Has three outcomes: an error means no bond was made, a text means the device was paired but
// could not connect, and an empty optional means it is paired and connected.
vesk::Result<std::optional<std::string>> SimBluez::pair(const std::string& path)
{
    VESK_TRY_VOID(machine_->read("bluez.pair", [&](const Json& state) -> vesk::Status {
        auto adapter = VESK_TRY(adapter_of(state));
        VESK_TRY_VOID(require_powered(*adapter));
        auto device = VESK_TRY(device_of(state, path));
        if (sim::flag(*device, "paired"))
            return vesk::fail("The device is already paired");
        if (!sim::flag(*device, "in_range"))
            return vesk::fail("The device did not answer; it is out of range or asleep");
        return {};
    }));

    // The wait sits between the two state callbacks, not inside one. A failure to register ends
    // the call here, before anything was changed.
    auto call = VESK_TRY(machine_->begin_long_call(pairing_key(path)));
    bool cancelled = machine_->wait(call, machine_->delays().pairing);
    // Ended before the result is looked at, so a cancelled pairing releases its key as well and
    // the device can be tried again.
    machine_->end_long_call(call);
    if (cancelled)
        return vesk::fail("Pairing was cancelled");

    std::optional<std::string> connect_failure;
    // The adapter may have been switched off or the device removed during the wait, so the earlier
    // checks no longer hold and the device is looked up afresh.
    VESK_TRY_VOID(machine_->change("bluez.pair.complete", [&](Json& state) -> vesk::Status {
        auto adapter = VESK_TRY(adapter_of(state));
        VESK_TRY_VOID(require_powered(*adapter));
        // Searches the list directly instead of using `device_of`, so a device that lost its
        // `visible` flag during the wait can still complete.
        Json* device = sim::find_by(devices_of(state), "path", path);
        if (device == nullptr)
            return vesk::fail("The device went away during pairing");
        (*device)["paired"] = true;
        (*device)["trusted"] = true;
        (*device)["visible"] = true;
        // A connection error does not fail the change: the bond is kept and the text goes back to
        // the caller as the result.
        connect_failure = sim::optional_text(*device, "connect_error");
        (*device)["connected"] = !connect_failure.has_value();
        return {};
    }));
    return connect_failure;
}

// Looks up the device first, so an unknown path is told apart from a listed device that has no
// pairing under way. The waiting `pair` call then returns its own cancellation error.
vesk::Status SimBluez::cancel_pairing(const std::string& path)
{
    VESK_TRY_VOID(machine_->read("bluez.cancel_pairing", [&](const Json& state) -> vesk::Status {
        VESK_TRY_VOID(device_of(state, path));
        return {};
    }));
    if (!machine_->cancel_long_call(pairing_key(path)))
        return vesk::fail("No pairing is in progress for that device");
    return {};
}

vesk::Status SimBluez::connect(const std::string& path)
{
    return machine_->change("bluez.connect", [&](Json& state) -> vesk::Status {
        auto adapter = VESK_TRY(adapter_of(state));
        VESK_TRY_VOID(require_powered(*adapter));
        auto device = VESK_TRY(device_of(state, path));
        // An existing link counts as success before the other checks, so repeating the call is
        // harmless even if the device has since gone out of range.
        if (sim::flag(*device, "connected"))
            return {};
        if (!sim::flag(*device, "paired"))
            return vesk::fail("The device is not paired");
        if (!sim::flag(*device, "in_range"))
            return vesk::fail("Page timeout: the device did not answer");
        // The state can hold a prepared error text, which is returned as it stands and leaves the
        // device disconnected.
        if (auto error = sim::optional_text(*device, "connect_error"))
            return vesk::fail(*error);
        (*device)["connected"] = true;
        return {};
    });
}

// Needs an adapter but not a powered one, and succeeds for a device that is already disconnected.
vesk::Status SimBluez::disconnect(const std::string& path)
{
    return machine_->change("bluez.disconnect", [&](Json& state) -> vesk::Status {
        auto device = VESK_TRY(device_of(state, path));
        (*device)["connected"] = false;
        return {};
    });
}

vesk::Status SimBluez::set_trusted(const std::string& path, bool trusted)
{
    return machine_->change("bluez.set_trusted", [&](Json& state) -> vesk::Status {
        auto device = VESK_TRY(device_of(state, path));
        (*device)["trusted"] = trusted;
        return {};
    });
}

vesk::Status SimBluez::set_alias(const std::string& path, const std::string& alias)
{
    return machine_->change("bluez.set_alias", [&](Json& state) -> vesk::Status {
        auto device = VESK_TRY(device_of(state, path));
        // Exactly 248 bytes still passes. An empty alias is accepted too; `to_record` then falls
        // back to the device's own name.
        if (alias.size() > alias_limit)
            return vesk::fail(fmt::format("A device name can be at most {} bytes long", alias_limit));
        (*device)["alias"] = alias;
        return {};
    });
}

// `visible` has to be cleared along with `paired`: with the adapter on, either flag is enough for
// `listed` to keep showing the device.
vesk::Status SimBluez::forget(const std::string& path)
{
    return machine_->change("bluez.forget", [&](Json& state) -> vesk::Status {
        auto device = VESK_TRY(device_of(state, path));
        // The bond and keys go; the device itself is still out there and
        // shows up again at the next discovery.
        (*device)["paired"] = false;
        (*device)["trusted"] = false;
        (*device)["connected"] = false;
        (*device)["visible"] = false;
        (*device)["alias"] = "";
        return {};
    });
}

} // namespace os_actions::bluez
