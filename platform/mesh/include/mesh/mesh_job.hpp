#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "base/result.hpp"

// One blocking device-mesh call (reading the fleet, signing a revocation,
// reading the pending removals) run on a one-shot worker thread, so the
// user-interface thread never waits on a file or a signature.
//
//   auto job = device_mesh::MeshJob<MeshResult<PersonalDevices>>::start(
//       [folders] { return device_mesh::load_personal_devices(folders); }, wake);
//   ...
//   if (auto devices = job->try_take()) ...   // in the pane's synchronisation
//
// The work must own everything it uses (capture by value). The thread is
// detached: when the owner goes first, the work still runs to its end and
// its result is dropped with the channel. `wake` (may be empty) is called
// after the result is in place.
namespace device_mesh {

template <typename T>
class MeshJob {
public:
    static vesk::Result<MeshJob> start(std::function<T()> work, std::function<void()> wake = {})
    {
        auto channel = std::make_shared<Channel>();
        try {
            std::thread([channel, work = std::move(work), wake = std::move(wake)]() mutable {
                T result = work();
                {
                    std::lock_guard lock(channel->mutex);
                    channel->value.emplace(std::move(result));
                }
                channel->ready.notify_all();
                if (wake)
                    wake();
            }).detach();
        } catch (const std::system_error& e) {
            return vesk::fail(std::string("could not start a device-mesh worker: ") + e.what());
        }
        return MeshJob(std::move(channel));
    }

    // The result once the work has ended, exactly once; never blocks.
    std::optional<T> try_take()
    {
        std::lock_guard lock(channel_->mutex);
        if (!channel_->value || channel_->taken)
            return std::nullopt;
        channel_->taken = true;
        return std::move(channel_->value);
    }

    // Waits up to `limit` for the result; answers whether it is there.
    bool wait(std::chrono::milliseconds limit) const
    {
        std::unique_lock lock(channel_->mutex);
        return channel_->ready.wait_for(lock, limit, [&] { return channel_->value.has_value(); });
    }

private:
    struct Channel {
        std::mutex mutex;
        std::condition_variable ready;
        std::optional<T> value;
        bool taken = false;
    };

    explicit MeshJob(std::shared_ptr<Channel> channel) : channel_(std::move(channel)) {}

    std::shared_ptr<Channel> channel_;
};

} // namespace device_mesh
