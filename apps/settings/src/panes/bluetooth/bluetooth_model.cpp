#include "panes/bluetooth/bluetooth_model.hpp"

#include <algorithm>
#include <variant>

#include "actions/operation_encoding.hpp"
#include "base/service_failure.hpp"
#include "panes/shared/form_fields.hpp"

namespace settings::panes {

namespace {

const std::string& device_key(const BluetoothDevice& device) { return device.path; }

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

BluetoothModel::BluetoothModel(BluetoothBackend backend)
    : backend_(std::move(backend)),
      recovery_(answered([backend = backend_] { return backend.is_powered(); }), backend_.presence(), wake_slot_)
{
    worker_.post([model = this, backend = backend_]() -> Worker::Finish {
        auto snapshot = read_snapshot(backend);
        return [model, snapshot](collab_doc::Document& form, const FrameCells&) { model->take_snapshot(form, snapshot); };
    });
}

void BluetoothModel::set_wake(std::function<void()> wake)
{
    wake_ = wake;
    wake_slot_->set(wake);
    worker_.set_wake(std::move(wake));
}

BluetoothModel::Snapshot BluetoothModel::read_snapshot(const BluetoothBackend& backend)
{
    // Power first: when it cannot be read the rest is not asked for, so a
    // stuck service costs one time-out, not three.
    auto powered = backend.is_powered();
    if (!powered)
        return {vesk::fail(powered.error().text), powered, vesk::fail(powered.error().text)};
    auto devices = backend.devices();
    auto scanning = backend.is_scanning();
    return {std::move(devices), powered, std::move(scanning)};
}

void BluetoothModel::take_snapshot(collab_doc::Document& form, const Snapshot& snapshot)
{
    reading_ = false;
    rebuild_ = true;
    // The power is the stack's first answer, and the one a recovery asks.
    recovery_.follow(snapshot.powered ? std::nullopt : std::optional(snapshot.powered.error().text));
    if (!snapshot.powered) {
        // Nothing is assumed about an adapter whose power could not be read.
        unavailable_ = snapshot.powered.error().text;
        devices_.clear();
        devices_read_.clear();
        powered_ = false;
        discovering_ = false;
        fields::put_bool(form, bluetooth_keys::enabled, false);
        return;
    }
    unavailable_.reset();
    powered_ = *snapshot.powered;
    power_read_ = powered_;
    devices_unread_ = !snapshot.devices;
    if (snapshot.devices) {
        devices_read_ = *snapshot.devices;
        devices_ = device_order_.arrange(devices_read_, device_key);
    } else
        message_ = widgets::Message::error("Could not refresh devices: " + snapshot.devices.error().text);
    // What was said of the power no longer holds once it reads otherwise.
    if (message_power_ && *message_power_ != powered_) {
        message_.reset();
        message_power_.reset();
    }
    discovering_ = snapshot.scanning.value_or(discovering_);
    // The toggles follow the machine: a trust value left from before the
    // re-read would otherwise be taken for a request to change it back.
    for (const auto& device : devices_) {
        fields::put_bool(form, bluetooth_device_key(device.path, "trusted"), device.trusted);
        fields::seed_text_field(form, bluetooth_device_key(device.path, "alias"));
    }
    fields::put_bool(form, bluetooth_keys::enabled, powered_);
}

std::string BluetoothModel::unavailable_sentence() const
{
    if (reading_)
        return "Bluetooth is still being read. Try again in a moment.";
    return unavailable_.value_or(vesk::unreachable_text(vesk::services::bluetooth, vesk::ErrorKind::Absent));
}

void BluetoothModel::sync(collab_doc::Document& form, const FrameCells& cells,
                          const std::vector<std::string>& control_keys)
{
    worker_.finish(form, cells);
    // The pointer left the list of devices: it takes the stack's order.
    if (device_order_.released()) {
        devices_ = device_order_.arrange(devices_read_, device_key);
        rebuild_ = true;
    }
    // The stack answers otherwise than the failure shown: read it afresh.
    if (recovery_.take_change())
        reload_devices();
    say_failure_before_pane(form, cells);
    receive_pairing_result(form, cells);
    follow_stop_request(cells);
    // The form is seeded from the first answer of the service.
    if (seed_pending_ && !reading_) {
        seed(form);
        seed_pending_ = false;
    }

    bool commanded = false;
    // A command waits for the first answer of the service: it is judged
    // against the state that answer gives.
    if (reading_) {
    } else if (auto command = cells.take_command(tag))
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
        for (std::string_view action : {"pair", "connect", "cancel", "disconnect", "details", "rename", "forget", "keep"})
            fields::put_bool(form, bluetooth_device_key(device.path, action), false);
        fields::put_bool(form, bluetooth_device_key(device.path, "trusted"), device.trusted);
        fields::seed_text_field(form, bluetooth_device_key(device.path, "alias"));
    }
}

void BluetoothModel::refuse(const FrameCells& cells, const Op& operation, std::string message)
{
    say(widgets::Message::error(message));
    rebuild_ = true;
    report_outcome(cells, operation, Outcome::failure(std::move(message)));
}


void BluetoothModel::take_command(collab_doc::Document& form, const FrameCells& cells, const Op& operation)
{
    std::visit(
        [&](const auto& variant) {
            using V = std::decay_t<decltype(variant)>;
            // Nothing is done against a state that could not be read. The
            // power switch's refusal names it, as every other failure of
            // its change does, and it shows the state in force again.
            if (!known()) {
                if constexpr (std::is_same_v<V, Op::SetPowered>) {
                    fields::put_bool(form, bluetooth_keys::enabled, powered_);
                    refuse(cells, operation, "Could not change Bluetooth power: " + unavailable_sentence());
                } else {
                    refuse(cells, operation, unavailable_sentence());
                }
                return;
            }
            if constexpr (std::is_same_v<V, Op::SetPowered>) {
                if (power_in_flight_) {
                    refuse(cells, operation, "Bluetooth power is already being changed. Try again in a moment.");
                    return;
                }
                // Whether the power is in force already is the job's to
                // say, on what the stack reads then: the page's copy may be
                // older than another program's change.
                fields::put_bool(form, bluetooth_keys::enabled, variant.enabled);
                send_power(operation, variant.enabled);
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
                std::string_view action = std::is_same_v<V, Op::Pair>         ? "pair"
                                          : std::is_same_v<V, Op::Connect>    ? "connect"
                                          : std::is_same_v<V, Op::Disconnect> ? "disconnect"
                                                                              : "forget";
                std::string key = bluetooth_device_key(variant.path, action);
                if (listed(devices_, variant.path)) {
                    fields::put_bool(form, key, true);
                    return;
                }
                // A device the list does not hold is looked for in a fresh
                // read before the request is refused.
                request([](const BluetoothBackend&) { return true; },
                        [this, path = variant.path, key, operation](collab_doc::Document& form,
                                                                    const FrameCells& cells, bool) {
                            if (listed(devices_, path))
                                fields::put_bool(form, key, true);
                            else
                                refuse(cells, operation, std::string(no_longer_available));
                        });
            }
        },
        operation.value);
}

void BluetoothModel::apply_power(collab_doc::Document& form, const FrameCells& cells)
{
    auto requested = fields::read_bool(form, bluetooth_keys::enabled);
    if (!requested || *requested == powered_ || power_in_flight_)
        return;
    Op operation{Op::SetPowered{*requested}};
    if (!known()) {
        fields::put_bool(form, bluetooth_keys::enabled, powered_);
        refuse(cells, operation, unavailable_sentence());
        return;
    }
    if (!cells.gate_allows(operation_key(operation))) {
        fields::put_bool(form, bluetooth_keys::enabled, powered_);
        return;
    }
    send_power(operation, *requested);
}

namespace {

// What a power request came to on the machine.
enum class PowerChange : std::uint8_t { Made, AlreadyInForce };

// Reads the power and changes it only when it differs, in one job: the one
// time-out of the request covers both calls.
vesk::Result<PowerChange> set_power_on_machine(const BluetoothBackend& backend, bool enabled)
{
    auto powered = backend.is_powered();
    if (!powered)
        return std::unexpected(powered.error());
    if (*powered == enabled)
        return PowerChange::AlreadyInForce;
    VESK_TRY_VOID(backend.set_powered(enabled));
    return PowerChange::Made;
}

std::string power_outcome(bool enabled, PowerChange change)
{
    if (change == PowerChange::AlreadyInForce)
        return enabled ? "Bluetooth is already on." : "Bluetooth is already off.";
    return enabled ? "Bluetooth enabled." : "Bluetooth disabled.";
}

} // namespace

void BluetoothModel::send_power(const Op& operation, bool enabled)
{
    power_in_flight_ = true;
    // Until the stack answers, the page says the change is on its way.
    say(widgets::Message::progress(enabled ? "Turning Bluetooth on\u2026" : "Turning Bluetooth off\u2026"));
    // Powering off drops links and unbonded devices: the state read after
    // the change shows the list as it now stands.
    request([enabled](const BluetoothBackend& backend) { return set_power_on_machine(backend, enabled); },
            [this, enabled, operation](const JobScope& job, collab_doc::Document& form, const FrameCells& cells,
                                       const vesk::Result<PowerChange>& done) {
                power_in_flight_ = false;
                if (done) {
                    say(widgets::Message::info(enabled ? "Bluetooth is on." : "Bluetooth is off."), enabled);
                    report_outcome(cells, operation, job.done(power_outcome(enabled, *done)));
                } else {
                    std::string message = "Could not change Bluetooth power: " + done.error().text;
                    say(widgets::Message::error(message), power_read_);
                    fields::put_bool(form, bluetooth_keys::enabled, powered_);
                    report_outcome(cells, operation, Outcome::failure(std::move(message)));
                }
            });
}

void BluetoothModel::say_failure_before_pane(collab_doc::Document& form, const FrameCells& cells)
{
    const std::string_view action = actions::bluetooth_operation_id;
    auto failed = cells.take_failure_before_pane(action);
    if (!failed)
        return;
    auto operation = vesk::json::decode<Op>(std::string_view(failed->key).substr(action.size() + 1));
    if (operation && std::holds_alternative<Op::SetPowered>(operation->value)) {
        fields::put_bool(form, bluetooth_keys::enabled, powered_);
        say(widgets::Message::error("Could not change Bluetooth power: " + failed->message), power_read_);
        return;
    }
    say(widgets::Message::error("Could not change Bluetooth settings: " + failed->message));
}

void BluetoothModel::apply_discovery(collab_doc::Document& form, const FrameCells& cells)
{
    if (!fields::take_flag(form, bluetooth_keys::scan))
        return;
    Op operation{Op::StartScan{}};
    if (!known()) {
        refuse(cells, operation, unavailable_sentence());
        return;
    }
    bool start = !discovering_;
    request([start](const BluetoothBackend& backend) { return start ? backend.start_scan() : backend.stop_scan(); },
            [this, start, operation](const JobScope& job, collab_doc::Document&, const FrameCells& cells,
                                     const vesk::Status& done) {
                if (done) {
                    discovering_ = start;
                    say(widgets::Message::info(start ? "Discovery started. Use Refresh as devices wake up."
                                                     : "Discovery stopped."));
                    report_outcome(cells, operation,
                                   job.done(start ? "Bluetooth discovery started." : "Bluetooth discovery stopped."));
                } else {
                    say(widgets::Message::error("Could not change discovery: " + done.error().text));
                    report_outcome(cells, operation,
                                   Outcome::failure("Could not change Bluetooth discovery: " + done.error().text));
                }
            });
}

void BluetoothModel::apply_refresh(collab_doc::Document& form, const FrameCells&)
{
    if (!fields::take_flag(form, bluetooth_keys::refresh))
        return;
    Op operation{Op::Refresh{}};
    // A refresh is also how a pane whose service was missing tries again.
    request([](const BluetoothBackend& backend) { return backend.devices(); },
            [this, operation](const JobScope& job, collab_doc::Document&, const FrameCells& cells,
                              const vesk::Result<std::vector<BluetoothDevice>>& devices) {
                if (!devices || !known()) {
                    std::string reason = devices ? unavailable_sentence() : devices.error().text;
                    say(widgets::Message::error("Could not refresh devices: " + reason));
                    report_outcome(cells, operation, Outcome::failure("Could not refresh Bluetooth devices: " + reason));
                    return;
                }
                report_outcome(cells, operation, job.done("Bluetooth devices refreshed."));
            });
}

void BluetoothModel::reload_devices()
{
    request([](const BluetoothBackend&) { return true; },
            [](collab_doc::Document&, const FrameCells&, bool) {});
}

void BluetoothModel::report_outcome(const FrameCells& cells, const Op& operation, const Outcome& outcome) const
{
    (void)cells.report_outcome(operation_key(operation), outcome);
}

void BluetoothModel::receive_pairing_result(collab_doc::Document&, const FrameCells& cells)
{
    if (!pairing_)
        return;
    auto received = pairing_->try_receive();
    if (!received)
        return;
    std::string name = bluetooth_device_name(devices_, received->path);
    std::string message;
    bool succeeded = true;
    // Paired without the link it was paired for: said until closed.
    bool linked = true;
    const Op operation{Op::Pair{received->path}};
    if (std::exchange(stop_sent_, false) && !received->result) {
        // Stopped before the bond was made: nothing changed.
        message = "Pairing " + name + " was cancelled; it is not paired.";
        say(widgets::Message::info(message));
        (void)cells.report_cancelled(operation_key(operation), message);
        pairing_device_.reset();
        pairing_.reset();
        reload_devices();
        return;
    }
    if (!received->result) {
        message = "Could not pair " + name + ": " + as_sentence(received->result.error().text);
        // Advice on the device only where the device may be why: not for a
        // service that could not be reached, nor a device that is paired.
        if (received->result.error().kind == vesk::ErrorKind::Other && !received->found_paired)
            message += " Check that it is awake and in pairing mode, then retry.";
        succeeded = false;
    } else if (!received->result->has_value()) {
        message = name + " is paired and connected.";
    } else {
        message = name + " paired, but did not connect: " + **received->result + " Use Connect to retry.";
        linked = false;
    }
    say(succeeded && linked ? widgets::Message::info(message) : widgets::Message::error(message));
    report_outcome(cells, operation, succeeded ? received->scope.done(message) : Outcome::failure(message));
    pairing_device_.reset();
    pairing_.reset();
    reload_devices();
}

void BluetoothModel::follow_stop_request(const FrameCells& cells)
{
    if (!pairing_device_ || stop_sent_ || !cells.stop_requested(operation_key(Op{Op::Pair{*pairing_device_}})))
        return;
    stop_sent_ = true;
    // Refused when the pairing has already finished; the worker's answer
    // then reports the bond that was made.
    request([path = *pairing_device_](const BluetoothBackend& backend) { return backend.cancel_pairing(path); },
            [](collab_doc::Document&, const FrameCells&, const vesk::Status&) {});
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
