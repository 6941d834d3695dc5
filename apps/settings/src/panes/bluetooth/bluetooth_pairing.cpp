/*
 * Runs one blocking pair call on a thread of its own and hands the answer back through a
 * mutex-guarded slot. The thread and the receiver share ownership of that slot, so whichever lets
 * go last frees it. The result is stored before waiters are notified and the wake callback runs.
 */
#include "panes/bluetooth/bluetooth_pairing.hpp"

#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

namespace settings::panes {

struct PairingReceiver::Channel : JobRunner {
    static JobScope job_scope() { return issue_scope(); }

    mutable std::mutex mutex;
    mutable std::condition_variable arrived;
    std::optional<PairingResult> result;
};

std::optional<PairingResult> PairingReceiver::try_receive()
{
    std::lock_guard guard(channel_->mutex);
    // Empties the slot, so a later call answers none although the pairing has ended.
    return std::exchange(channel_->result, std::nullopt);
}

bool PairingReceiver::wait(std::chrono::milliseconds limit) const
{
    std::unique_lock guard(channel_->mutex);
    // The predicate catches a result stored before the wait began; the result stays in place for
    // try_receive.
    return channel_->arrived.wait_for(guard, limit, [&] { return channel_->result.has_value(); });
}

std::optional<PairingReceiver> start_pairing(const BluetoothBackend& backend, std::string path,
                                             std::function<void()> wake)
{
    auto channel = std::make_shared<PairingReceiver::Channel>();
    try {
        // Captures by value, because the detached thread can outlive the caller's backend.
        std::thread worker([channel, backend, path = std::move(path), wake = std::move(wake)]() mutable {
            auto result = backend.pair(path);
            bool found_paired = false;
            // A service that could not be reached is not asked again.
            if (!result && !result.error().unreachable())
                if (auto devices = backend.devices())
                    for (const auto& device : *devices)
                        found_paired = found_paired || (device.path == path && device.paired);
            {
                // The lock ends with this block, so a wake that drains the channel directly does
                // not deadlock.
                std::lock_guard guard(channel->mutex);
                channel->result = PairingResult{std::move(path), std::move(result), found_paired,
                                                PairingReceiver::Channel::job_scope()};
            }
            channel->arrived.notify_all();
            if (wake)
                wake();
        });
        worker.detach();
    } catch (const std::system_error&) {
        return std::nullopt;
    }
    return PairingReceiver(std::move(channel));
}

} // namespace settings::panes
