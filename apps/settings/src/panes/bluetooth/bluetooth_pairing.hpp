#pragma once

// Pairing takes as long as the device and the person take, so it runs on a
// one-shot worker thread. The worker sends exactly one result over a channel
// that the pane drains without blocking in its synchronisation.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/result.hpp"
#include "panes/shared/outcome.hpp"
#include "panes/bluetooth/bluetooth_backend.hpp"

namespace settings::panes {

// The path the worker paired and what `pair` answered: success with an
// optional connection-failure text, or the error.
struct PairingResult {
    std::string path;
    vesk::Result<std::optional<std::string>> result;
    // A pairing that failed met a device that is paired after all (paired
    // meanwhile, or before it was asked): the device needs no other try.
    bool found_paired = false;
    // The pairing job's, for the success it says.
    JobScope scope;
};

// The receiving side of one pairing's channel.
class PairingReceiver {
public:
    // The result, once the worker has sent it; never blocks.
    std::optional<PairingResult> try_receive();
    // Waits up to `limit` for the result to arrive; answers whether it has.
    bool wait(std::chrono::milliseconds limit) const;

private:
    friend std::optional<PairingReceiver> start_pairing(const BluetoothBackend&, std::string,
                                                        std::function<void()>);
    struct Channel;
    explicit PairingReceiver(std::shared_ptr<Channel> channel) : channel_(std::move(channel)) {}

    std::shared_ptr<Channel> channel_;
};

// Starts the worker: it calls `pair` with the path (and, when that fails,
// reads whether the device is paired after all), sends the result, calls
// `wake` (to bring the user-interface thread round to drain it) and ends.
// The thread is detached: when the pane goes first, the call still runs to
// its end and its result is dropped with the channel. None when the thread
// could not be started.
std::optional<PairingReceiver> start_pairing(const BluetoothBackend& backend, std::string path,
                                             std::function<void()> wake);

} // namespace settings::panes
