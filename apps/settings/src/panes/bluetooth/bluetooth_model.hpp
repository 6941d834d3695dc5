#pragma once

// The state of the Bluetooth pane and what it does in a synchronisation:
// seeding its form, taking its device-local commands, and the handlers for
// power, discovery, refresh and the per-device actions. Widgets live in the
// view; this part only reads and writes the form document, the service and
// the cells.

#include <chrono>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "actions/connectivity_operations.hpp"
#include "collab_doc/document.hpp"
#include "panes/bluetooth/bluetooth_backend.hpp"
#include "panes/bluetooth/bluetooth_pairing.hpp"
#include "panes/shared/device_local_frame.hpp"
#include "widgets/message.hpp"
#include "panes/shared/held_order.hpp"
#include "panes/shared/service_recovery.hpp"
#include "panes/shared/service_worker.hpp"
#include "panes/shared/wake_slot.hpp"

namespace settings::panes {

namespace bluetooth_keys {
inline constexpr std::string_view enabled = "bluetooth.enabled";
inline constexpr std::string_view scan = "bluetooth.scan";
inline constexpr std::string_view refresh = "bluetooth.refresh";
} // namespace bluetooth_keys

class BluetoothModel {
public:
    static constexpr DeviceLocalCommand::Tag tag = DeviceLocalCommand::Tag::Bluetooth;

    // Asks the service for the devices, power and discovery on the model's
    // worker; until the answer comes the state is being read, and when the
    // power cannot be read the state is unknown and nothing is offered
    // against it. The stack is then asked again in the background, and the
    // state is read afresh once it answers otherwise.
    explicit BluetoothModel(BluetoothBackend backend);

    BluetoothModel(const BluetoothModel&) = delete;
    BluetoothModel& operator=(const BluetoothModel&) = delete;

    // One synchronisation on the pane's form: the pairing result, the seed,
    // the command intake and the handlers. `control_keys` are the keys the
    // pane's own controls wrote since the last synchronisation.
    void sync(collab_doc::Document& form, const FrameCells& cells, const std::vector<std::string>& control_keys);

    // The handlers, each acting only on what it finds in the form.
    void apply_power(collab_doc::Document& form, const FrameCells& cells);
    void apply_discovery(collab_doc::Document& form, const FrameCells& cells);
    void apply_refresh(collab_doc::Document& form, const FrameCells& cells);
    void apply_device_actions(collab_doc::Document& form, const FrameCells& cells);
    // Asks for the devices, power and discovery again; the trust toggles
    // follow the devices' live trust once the answer is in.
    void reload_devices();

    // Publishes the outcome under the operation's key while it is pending.
    void report_outcome(const FrameCells& cells, const actions::BluetoothOperation& operation,
                        const Outcome& outcome) const;

    // The pane goes away: a pairing that an operation waits for ends that
    // operation, since its result can no longer arrive.
    void abandon(const FrameCells& cells) const;

    // Called by the pairing worker and the service worker once a result is
    // waiting.
    void set_wake(std::function<void()> wake);
    // For tests: waits up to `limit` for a running pairing's result.
    bool wait_for_pairing(std::chrono::milliseconds limit) const;
    // For tests: waits up to `limit` until the service calls asked for have
    // been made; their results are taken at the next synchronisation.
    bool wait_for_service(std::chrono::milliseconds limit) const { return worker_.wait_idle(limit); }
    // Service calls asked for whose results the model has not taken yet.
    bool service_busy() const { return worker_.busy(); }

    // The first answer of the service has not come yet.
    bool reading() const { return reading_; }
    // Why the state is unknown: the service could not be read.
    const std::optional<std::string>& unavailable() const { return unavailable_; }
    // The state was read and may be acted on.
    bool known() const { return !reading_ && !unavailable_; }

    // In the order shown: the stack's, held while the pointer is on the
    // list.
    const std::vector<BluetoothDevice>& devices() const { return devices_; }
    const HeldOrder& device_order() const { return device_order_; }
    bool powered() const { return powered_; }
    bool discovering() const { return discovering_; }
    // A change of power is out on the service.
    bool power_changing() const { return power_in_flight_; }
    // The devices could not be read: none shown is not none there.
    bool devices_unread() const { return devices_unread_; }
    // What the last press came to, of the kind that says how to show it.
    const std::optional<widgets::Message>& message() const { return message_; }
    std::optional<std::string> status_line() const { return widgets::text_of(message_); }
    // Each device's details open and close on their own: opening one never
    // closes another above it, which would move the pressed row.
    bool expanded(const std::string& path) const { return expanded_devices_.contains(path); }
    const std::optional<std::string>& forget_pending() const { return forget_pending_; }
    const std::optional<std::string>& pairing_device() const { return pairing_device_; }

    // Reads and clears the rebuild flag.
    bool take_rebuild() { return std::exchange(rebuild_, false); }

private:
    using Worker = ServiceWorker<collab_doc::Document&, const FrameCells&>;

    struct Snapshot {
        vesk::Result<std::vector<BluetoothDevice>> devices;
        vesk::Result<bool> powered;
        vesk::Result<bool> scanning;
    };
    static Snapshot read_snapshot(const BluetoothBackend& backend);
    void take_snapshot(collab_doc::Document& form, const Snapshot& snapshot);
    // Makes `call` on the worker, then reads the state again; `done` gets
    // the call's result on the interface thread, after the state is taken.
    template <typename Call, typename Done>
    void request(Call call, Done done)
    {
        SnapshotRequest::make(*this, worker_, backend_, std::move(call), std::move(done));
    }
    friend struct SnapshotRequest;
    // The sentence a request against unknown state fails with.
    std::string unavailable_sentence() const;

    void seed(collab_doc::Document& form);
    void take_command(collab_doc::Document& form, const FrameCells& cells, const actions::BluetoothOperation& op);
    void receive_pairing_result(collab_doc::Document& form, const FrameCells& cells);
    // The caller of a commanded pairing gave up: the stack is asked to stop
    // it, and the worker's answer tells whether it stopped in time.
    void follow_stop_request(const FrameCells& cells);
    // An operation that ended before the page received it (its check
    // against the stack failed or did not answer) is said here, and the
    // power switch flipped for it shows the state in force again.
    void say_failure_before_pane(collab_doc::Document& form, const FrameCells& cells);
    // The device is in the list, after a fresh read when it was not.
    bool ensure_listed(collab_doc::Document& form, const std::string& path);
    void refuse(const FrameCells& cells, const actions::BluetoothOperation& operation, std::string message);
    // Asks the stack for `enabled` on the worker; the job that makes the
    // change decides on the power it reads whether anything changes.
    void send_power(const actions::BluetoothOperation& operation, bool enabled);
    // Says the message (none: says nothing); `power` is the power it speaks
    // of, when it speaks of the power.
    void say(std::optional<widgets::Message> message, std::optional<bool> power = std::nullopt)
    {
        message_ = std::move(message);
        message_power_ = power;
        rebuild_ = true;
    }

    void pair(const FrameCells& cells, const BluetoothDevice& device);
    void cancel_pairing(const BluetoothDevice& device);
    void connect_or_disconnect(collab_doc::Document& form, const FrameCells& cells, const BluetoothDevice& device,
                               bool connect);
    void toggle_details(const BluetoothDevice& device);
    void apply_trust(collab_doc::Document& form, const BluetoothDevice& device);
    void rename(collab_doc::Document& form, const BluetoothDevice& device);
    void forget(collab_doc::Document& form, const FrameCells& cells, const BluetoothDevice& device);

    BluetoothBackend backend_;
    std::vector<BluetoothDevice> devices_;
    // The devices in the stack's order, and how the list is held.
    std::vector<BluetoothDevice> devices_read_;
    HeldOrder device_order_;
    bool powered_ = false;
    // The power as the stack last answered it. While the stack cannot be
    // read `powered_` says off, which is no reading: a failure is said of
    // the power last read, so it stands when the stack answers again with
    // the power unchanged.
    std::optional<bool> power_read_;
    bool discovering_ = false;
    bool devices_unread_ = false;
    std::optional<widgets::Message> message_;
    // The power the message speaks of, when it speaks of the power: a
    // message that no longer holds once the power reads otherwise goes.
    std::optional<bool> message_power_;
    std::set<std::string> expanded_devices_;
    std::optional<std::string> forget_pending_;
    std::optional<std::string> pairing_device_;
    std::optional<PairingReceiver> pairing_;
    bool stop_sent_ = false;
    std::function<void()> wake_;
    std::shared_ptr<WakeSlot> wake_slot_ = std::make_shared<WakeSlot>();
    Worker worker_;
    ServiceRecovery recovery_;
    bool reading_ = true;
    std::optional<std::string> unavailable_;
    bool power_in_flight_ = false;
    bool seed_pending_ = true;
    bool rebuild_ = false;
};

// The text ended with a full stop, so a sentence of advice can follow it.
std::string as_sentence(std::string text);

// The name of the device at `path` in `devices`, or "Device".
std::string bluetooth_device_name(const std::vector<BluetoothDevice>& devices, std::string_view path);

} // namespace settings::panes
