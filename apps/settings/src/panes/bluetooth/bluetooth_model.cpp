#include "panes/bluetooth/bluetooth_model.hpp"

#include <algorithm>
#include <variant>

#include "actions/operation_encoding.hpp"
#include "panes/shared/form_fields.hpp"

namespace settings::panes {

namespace {

using Op = actions::BluetoothOperation;

constexpr std::string_view no_longer_available =
    "That Bluetooth device is no longer available. Refresh the list and try again.";
constexpr std::string_view pairing_busy =
    "Another Bluetooth device is being paired. Wait for it to finish, then try again.";

std::string operation_key(const Op& operation)
{
    return actions::operation_key(actions::bluetooth_operation_id, operation);
}

bool listed(const std::vector<BluetoothDevice>& devices, std::string_view path)
{
    return std::ranges::any_of(devices, [&](const BluetoothDevice& device) { return device.path == path; });
}

} // namespace

std::string bluetooth_device_name(const std::vector<BluetoothDevice>& devices, std::string_view path)
{
    for (const auto& device : devices)
        if (device.path == path)
            return device.name;
    return "Device";
}

BluetoothModel::BluetoothModel(BluetoothBackend backend) : backend_(std::move(backend))
{
    if (auto devices = backend_.devices())
        devices_ = std::move(*devices);
    powered_ = backend_.is_powered().value_or(false);
    discovering_ = backend_.is_scanning().value_or(false);
}

void BluetoothModel::sync(collab_doc::Document& form, const FrameCells& cells,
                          const std::vector<std::string>& control_keys)
{
    receive_pairing_result(form, cells);
    if (seed_pending_) {
        seed(form);
        seed_pending_ = false;
    }

    bool commanded = false;
    if (auto command = cells.take_command(tag))
        if (const auto* operation = command->get_if<Op>()) {
            take_command(form, cells, *operation);
            commanded = true;
        }

    // A flip of the power toggle travels as an operation through the action
    // host, which answers with a command in a later synchronisation. Until
    // then the flip is left standing rather than refused by the gate.
    bool toggle_just_flipped = std::ranges::find(control_keys, bluetooth_keys::enabled) != control_keys.end();
    if (commanded || !cells.status_attached() || !toggle_just_flipped)
        apply_power(form, cells);
    // The other requests come from the pane's own buttons or from a command;
    // they are served at once, so a click needs no pending operation and a
    // request never lingers to fire inside an unrelated one.
    apply_discovery(form, cells);
    apply_refresh(form, cells);
    apply_device_actions(form, cells);
}

void BluetoothModel::seed(collab_doc::Document& form)
{
    fields::put_bool(form, bluetooth_keys::enabled, powered_);
    fields::put_bool(form, bluetooth_keys::scan, false);
    fields::put_bool(form, bluetooth_keys::refresh, false);
    for (const auto& device : devices_) {
        for (std::string_view action : {"pair", "connect", "cancel", "disconnect", "details", "rename", "forget"})
            fields::put_bool(form, bluetooth_device_key(device.path, action), false);
        fields::put_bool(form, bluetooth_device_key(device.path, "trusted"), device.trusted);
        fields::seed_text_field(form, bluetooth_device_key(device.path, "alias"));
    }
}

void BluetoothModel::refuse(const FrameCells& cells, const Op& operation, std::string message)
{
    status_line_ = message;
    rebuild_ = true;
    report_outcome(cells, operation, Outcome::failure(std::move(message)));
}

bool BluetoothModel::ensure_listed(collab_doc::Document& form, const std::string& path)
{
    if (listed(devices_, path))
        return true;
    reload_devices(form);
    return listed(devices_, path);
}

void BluetoothModel::take_command(collab_doc::Document& form, const FrameCells& cells, const Op& operation)
{
    std::visit(
        [&](const auto& variant) {
            using V = std::decay_t<decltype(variant)>;
            if constexpr (std::is_same_v<V, Op::SetPowered>) {
                // The request for the state already in force changes nothing,
                // so no handler would act on it: it succeeds here and now.
                if (auto live = backend_.is_powered())
                    powered_ = *live;
                if (variant.enabled == powered_) {
                    fields::put_bool(form, bluetooth_keys::enabled, powered_);
                    status_line_ = powered_ ? "Bluetooth is on." : "Bluetooth is off.";
                    rebuild_ = true;
                    report_outcome(cells, operation,
                                   Outcome::success(powered_ ? "Bluetooth enabled." : "Bluetooth disabled."));
                    return;
                }
                fields::put_bool(form, bluetooth_keys::enabled, variant.enabled);
            } else if constexpr (std::is_same_v<V, Op::StartScan>) {
                fields::put_bool(form, bluetooth_keys::scan, true);
            } else if constexpr (std::is_same_v<V, Op::Refresh>) {
                fields::put_bool(form, bluetooth_keys::refresh, true);
            } else {
                // Pair, Connect, Disconnect and Forget name a device. One the
                // list does not hold, even after a fresh read, would leave its
                // request waiting for ever; one pairing at a time.
                if constexpr (std::is_same_v<V, Op::Pair>) {
                    if (pairing_device_) {
                        refuse(cells, operation, std::string(pairing_busy));
                        return;
                    }
                }
                if (!ensure_listed(form, variant.path)) {
                    refuse(cells, operation, std::string(no_longer_available));
                    return;
                }
                std::string_view action = std::is_same_v<V, Op::Pair>         ? "pair"
                                          : std::is_same_v<V, Op::Connect>    ? "connect"
                                          : std::is_same_v<V, Op::Disconnect> ? "disconnect"
                                                                              : "forget";
                fields::put_bool(form, bluetooth_device_key(variant.path, action), true);
            }
        },
        operation.value);
}

void BluetoothModel::apply_power(collab_doc::Document& form, const FrameCells& cells)
{
    auto requested = fields::read_bool(form, bluetooth_keys::enabled);
    if (!requested || *requested == powered_)
        return;
    Op operation{Op::SetPowered{*requested}};
    if (!cells.gate_allows(operation_key(operation))) {
        fields::put_bool(form, bluetooth_keys::enabled, powered_);
        return;
    }
    if (auto done = backend_.set_powered(*requested); done) {
        powered_ = *requested;
        // Powering off drops links and unbonded devices: show the list as it
        // now stands rather than connections that are gone.
        reload_devices(form);
        status_line_ = powered_ ? "Bluetooth is on." : "Bluetooth is off.";
        report_outcome(cells, operation, Outcome::success(powered_ ? "Bluetooth enabled." : "Bluetooth disabled."));
    } else {
        std::string message = "Could not change Bluetooth power: " + done.error().text;
        status_line_ = message;
        fields::put_bool(form, bluetooth_keys::enabled, powered_);
        report_outcome(cells, operation, Outcome::failure(std::move(message)));
    }
    rebuild_ = true;
}

void BluetoothModel::apply_discovery(collab_doc::Document& form, const FrameCells& cells)
{
    if (!fields::take_flag(form, bluetooth_keys::scan))
        return;
    Op operation{Op::StartScan{}};
    auto done = discovering_ ? backend_.stop_scan() : backend_.start_scan();
    if (done) {
        discovering_ = !discovering_;
        status_line_ = discovering_ ? "Discovery started. Use Refresh as devices wake up." : "Discovery stopped.";
        report_outcome(cells, operation,
                       Outcome::success(discovering_ ? "Bluetooth discovery started." : "Bluetooth discovery stopped."));
    } else {
        status_line_ = "Could not change discovery: " + done.error().text;
        report_outcome(cells, operation,
                       Outcome::failure("Could not change Bluetooth discovery: " + done.error().text));
    }
    reload_devices(form);
}

void BluetoothModel::apply_refresh(collab_doc::Document& form, const FrameCells& cells)
{
    if (!fields::take_flag(form, bluetooth_keys::refresh))
        return;
    Op operation{Op::Refresh{}};
    auto devices = backend_.devices();
    if (!devices) {
        status_line_ = "Could not refresh devices: " + devices.error().text;
        rebuild_ = true;
        report_outcome(cells, operation,
                       Outcome::failure("Could not refresh Bluetooth devices: " + devices.error().text));
        return;
    }
    devices_ = std::move(*devices);
    discovering_ = backend_.is_scanning().value_or(discovering_);
    powered_ = backend_.is_powered().value_or(powered_);
    for (const auto& device : devices_)
        fields::put_bool(form, bluetooth_device_key(device.path, "trusted"), device.trusted);
    fields::put_bool(form, bluetooth_keys::enabled, powered_);
    rebuild_ = true;
    report_outcome(cells, operation, Outcome::success("Bluetooth devices refreshed."));
}

void BluetoothModel::reload_devices(collab_doc::Document& form)
{
    if (auto devices = backend_.devices())
        devices_ = std::move(*devices);
    else
        status_line_ = "Could not refresh devices: " + devices.error().text;
    discovering_ = backend_.is_scanning().value_or(discovering_);
    powered_ = backend_.is_powered().value_or(powered_);
    // The toggles follow the machine: a trust value left from before the
    // re-read would otherwise be taken for a request to change it back.
    for (const auto& device : devices_)
        fields::put_bool(form, bluetooth_device_key(device.path, "trusted"), device.trusted);
    fields::put_bool(form, bluetooth_keys::enabled, powered_);
    rebuild_ = true;
}

void BluetoothModel::report_outcome(const FrameCells& cells, const Op& operation, const Outcome& outcome) const
{
    (void)cells.report_outcome(operation_key(operation), outcome);
}

void BluetoothModel::receive_pairing_result(collab_doc::Document& form, const FrameCells& cells)
{
    if (!pairing_)
        return;
    auto received = pairing_->try_receive();
    if (!received)
        return;
    std::string name = bluetooth_device_name(devices_, received->path);
    std::string message;
    bool succeeded = true;
    if (!received->result) {
        message = "Could not pair " + name + ": " + received->result.error().text +
                  " Check that it is awake and in pairing mode, then retry.";
        succeeded = false;
    } else if (!received->result->has_value()) {
        message = name + " is paired and connected.";
    } else {
        message = name + " paired, but did not connect: " + **received->result + " Use Connect to retry.";
    }
    status_line_ = message;
    report_outcome(cells, Op{Op::Pair{received->path}}, Outcome{succeeded, message});
    pairing_device_.reset();
    pairing_.reset();
    reload_devices(form);
}

void BluetoothModel::abandon(const FrameCells& cells) const
{
    if (!pairing_device_)
        return;
    std::string name = bluetooth_device_name(devices_, *pairing_device_);
    report_outcome(cells, Op{Op::Pair{*pairing_device_}},
                   Outcome::failure("The Bluetooth page was closed before pairing " + name + " finished."));
}

bool BluetoothModel::wait_for_pairing(std::chrono::milliseconds limit) const
{
    return pairing_ && pairing_->wait(limit);
}

} // namespace settings::panes
