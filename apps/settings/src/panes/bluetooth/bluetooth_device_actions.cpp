// The per-device requests of the Bluetooth pane: pair (on the worker),
// cancel pairing, connect, disconnect, details, trust, rename and forget.

#include "actions/operation_encoding.hpp"
#include "base/trimmed.hpp"
#include "panes/bluetooth/bluetooth_model.hpp"
#include "panes/shared/form_fields.hpp"

namespace settings::panes {

namespace {

using Op = actions::BluetoothOperation;

} // namespace

// Closes a service's error text so that advice can follow it: "Timed out" becomes "Timed out.",
// while "Failed!" and an empty text stay as they are.
std::string as_sentence(std::string text)
{
    if (!text.empty() && text.back() != '.' && text.back() != '!' && text.back() != '?')
        text += '.';
    return text;
}

void BluetoothModel::apply_device_actions(collab_doc::Document& form, const FrameCells& cells)
{
    // The walk goes over a copy: a re-read replaces the list, not the walk,
    // and every message names the device as it was when the walk began.
    const std::vector<BluetoothDevice> devices = devices_;
    // Requests raised in the same frame are served device by device, in the order of the tests
    // below.
    for (const auto& device : devices) {
        if (fields::take_flag(form, bluetooth_device_key(device.path, "pair")))
            pair(cells, device);
        if (fields::take_flag(form, bluetooth_device_key(device.path, "cancel")))
            cancel_pairing(device);
        if (fields::take_flag(form, bluetooth_device_key(device.path, "connect")))
            connect_or_disconnect(form, cells, device, true);
        if (fields::take_flag(form, bluetooth_device_key(device.path, "disconnect")))
            connect_or_disconnect(form, cells, device, false);
        if (fields::take_flag(form, bluetooth_device_key(device.path, "details")))
            toggle_details(device);
        // Trust has no request flag: the toggle's value itself is compared with the device's
        // state.
        apply_trust(form, device);
        if (fields::take_flag(form, bluetooth_device_key(device.path, "rename")))
            rename(form, device);
        if (fields::take_flag(form, bluetooth_device_key(device.path, "forget")))
            forget(form, cells, device);
        // The flag is taken before the pending test, so a "keep" for a device that is not being
        // asked about is used up without effect.
        if (fields::take_flag(form, bluetooth_device_key(device.path, "keep")) && forget_pending_ == device.path) {
            forget_pending_.reset();
            say(std::nullopt);
            rebuild_ = true;
        }
    }
}

// Starts the pairing on the worker and returns at once. The result is collected by
// receive_pairing_result in a later synchronisation, which also makes room for the next pairing.
void BluetoothModel::pair(const FrameCells& cells, const BluetoothDevice& device)
{
    // One pairing at a time; a second request is dropped (a command for one
    // was already refused at intake).
    if (pairing_device_)
        return;
    // Without a receiver no pairing is recorded, so the person can try again straight away.
    auto receiver = start_pairing(backend_, device.path, wake_);
    if (!receiver) {
        std::string message = "Could not pair " + device.name + ": the pairing could not be started.";
        say(widgets::Message::error(message));
        rebuild_ = true;
        report_outcome(cells, Op{Op::Pair{device.path}}, Outcome::failure(std::move(message)));
        return;
    }
    // The device and its receiver are set together here and cleared together when the result
    // arrives. A device left set without a receiver would block later pairings.
    pairing_device_ = device.path;
    pairing_.emplace(std::move(*receiver));
    say(widgets::Message::progress("Pairing " + device.name + "\u2026 Security prompts appear in system UI."));
    rebuild_ = true;
}

void BluetoothModel::cancel_pairing(const BluetoothDevice& device)
{
    // Path and name are captured by value because the answer comes later, when the device list
    // this reference points into is gone.
    request([path = device.path](const BluetoothBackend& backend) { return backend.cancel_pairing(path); },
            [this, path = device.path, name = device.name](collab_doc::Document&, const FrameCells&,
                                                            const vesk::Status& done) {
                // The pairing's own end, when it came first, is what the
                // status line keeps saying: a late answer to the cancel
                // must not replace it.
                if (pairing_device_ != path)
                    return;
                // Only the status line changes here. pairing_device_ stays set until the pairing
                // itself reports its end.
                if (done)
                    say(widgets::Message::info("Cancelled pairing " + name + "."));
                else
                    say(widgets::Message::error("Could not cancel pairing: " + done.error().text));
            });
}

// Serves both directions, since they differ only in the call made and the words used.
void BluetoothModel::connect_or_disconnect(collab_doc::Document&, const FrameCells&, const BluetoothDevice& device,
                                           bool connect)
{
    // Built now and kept for the answer, because the outcome is reported under a key made from
    // this operation.
    Op operation = connect ? Op{Op::Connect{device.path}} : Op{Op::Disconnect{device.path}};
    request(
        [connect, path = device.path](const BluetoothBackend& backend) {
            return connect ? backend.connect(path) : backend.disconnect(path);
        },
        [this, connect, name = device.name, operation](const JobScope& job, collab_doc::Document&,
                                                       const FrameCells& cells, const vesk::Status& done) {
            // A failure reads, for example, "Could not connect Mouse: Timed out. Check that it is
            // awake and in range, then retry."; as_sentence supplies the full stop before the
            // advice.
            std::string message;
            if (done)
                message = (connect ? "Connected " : "Disconnected ") + name + ".";
            else
                message = std::string("Could not ") + (connect ? "connect" : "disconnect") + " " + name + ": " +
                          as_sentence(done.error().text) + " Check that it is awake and in range, then retry.";
            // The status line has to be given the message first, because the outcome below moves
            // it away.
            say(widgets::Message::outcome(done.has_value(), message));
            report_outcome(cells, operation, done ? job.done(std::move(message)) : Outcome::failure(std::move(message)));
        });
}

void BluetoothModel::toggle_details(const BluetoothDevice& device)
{
    // erase returns how many entries it removed: 1 means the details were open and are now closed,
    // 0 means they were closed and have to be opened.
    if (!expanded_devices_.erase(device.path))
        expanded_devices_.insert(device.path);
    rebuild_ = true;
}

void BluetoothModel::apply_trust(collab_doc::Document& form, const BluetoothDevice& device)
{
    const std::string key = bluetooth_device_key(device.path, "trusted");
    // No value, or one equal to the device's trust, asks for nothing. With trust off and the
    // toggle on, the toggle is set back to off and a request for on is sent.
    auto requested = fields::read_bool(form, key);
    if (!requested || *requested == device.trusted)
        return;
    // The toggle shows the device's trust until the change is read back.
    fields::put_bool(form, key, device.trusted);
    // Because the toggle was set back first, the next synchronisation finds no difference and does
    // not send the request twice.
    request([path = device.path, trusted = *requested](
                const BluetoothBackend& backend) { return backend.set_trusted(path, trusted); },
            [this, name = device.name, trusted = *requested](collab_doc::Document&, const FrameCells&,
                                                            const vesk::Status& done) {
                if (done)
                    say(widgets::Message::info(name + (trusted ? " is now trusted."
                                                               : " now requires service authorisation.")));
                else
                    say(widgets::Message::error("Could not change device trust: " + done.error().text));
            });
}

void BluetoothModel::rename(collab_doc::Document& form, const BluetoothDevice& device)
{
    // A missing field counts as an empty name, and so does one holding only spaces, once trimmed.
    std::string alias = fields::read_text(form, bluetooth_device_key(device.path, "alias")).value_or("");
    // An empty name would silently give the device its own name back; a
    // rename asks for a name, so nothing is changed and the person is told.
    if (vesk::trimmed(alias).empty()) {
        say(widgets::Message::error("Could not rename " + device.name + ": type a new name first."));
        rebuild_ = true;
        return;
    }
    request([path = device.path, alias](const BluetoothBackend& backend) { return backend.set_alias(path, alias); },
            [this, name = device.name, alias](collab_doc::Document&, const FrameCells&, const vesk::Status& done) {
                if (done)
                    say(widgets::Message::info("Renamed device to " + std::string(vesk::trimmed(alias)) + "."));
                else
                    say(widgets::Message::error("Could not rename " + name + ": " + done.error().text));
            });
}

// Takes two steps when asked from the pane: the first request only puts the question, and a second
// one for the same device removes it. The "keep" request withdraws the question.
void BluetoothModel::forget(collab_doc::Document&, const FrameCells& cells, const BluetoothDevice& device)
{
    Op operation{Op::Forget{device.path}};
    // A pending operation with this key counts as confirmed already, so a command does not stop at
    // the question.
    bool confirmed = cells.pending_with(actions::operation_key(actions::bluetooth_operation_id, operation)) ||
                     forget_pending_ == device.path;
    if (!confirmed) {
        // One question stands at a time: asking about a second device replaces the first, which
        // then has to be asked about again.
        forget_pending_ = device.path;
        // The question stands while the step asks it.
        say(widgets::Message::progress("Forget " + device.name + "? This removes its bond and keys."));
        rebuild_ = true;
        return;
    }
    request([path = device.path](const BluetoothBackend& backend) { return backend.forget(path); },
            [this, name = device.name, operation](const JobScope& job, collab_doc::Document&,
                                                  const FrameCells& cells, const vesk::Status& done) {
                // The question is cleared on success only, so after a failure the next request
                // tries again without asking once more.
                if (done) {
                    forget_pending_.reset();
                    say(widgets::Message::info("Forgot " + name + ". Pair it again to reconnect."));
                    report_outcome(cells, operation, job.done("Forgot " + name + "."));
                } else {
                    std::string message = "Could not forget " + name + ": " + done.error().text;
                    say(widgets::Message::error(message));
                    report_outcome(cells, operation, Outcome::failure(std::move(message)));
                }
            });
}

} // namespace settings::panes
