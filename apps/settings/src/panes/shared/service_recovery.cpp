#include "panes/shared/service_recovery.hpp"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

namespace settings::panes {

// One run of asking, shared with its thread, which may outlive the pane.
struct ServiceRecovery::Run {
    std::mutex mutex;
    std::condition_variable woken;
    bool stopped = false;
    // The watch saw the service come or go.
    bool presence_changed = false;
    bool changed = false;

    // Sleeps until stopped, a change of presence, or the end of `pause`
    // (none: no end); answers whether the presence changed.
    bool sleep(std::unique_lock<std::mutex>& guard, std::optional<std::chrono::milliseconds> pause)
    {
        auto woke = [&] { return stopped || presence_changed; };
        if (pause)
            woken.wait_for(guard, *pause, woke);
        else
            woken.wait(guard, woke);
        return std::exchange(presence_changed, false);
    }
};

ServiceRecovery::ServiceRecovery(Probe probe, std::shared_ptr<os_actions::ServicePresence> presence,
                                 std::shared_ptr<WakeSlot> wake, Pauses pauses)
    : probe_(std::move(probe)), presence_(std::move(presence)), wake_(std::move(wake)), pauses_(pauses)
{
}

ServiceRecovery::~ServiceRecovery() { stop(); }

void ServiceRecovery::stop()
{
    if (!run_)
        return;
    {
        std::lock_guard guard(run_->mutex);
        run_->stopped = true;
    }
    run_->woken.notify_all();
    run_.reset();
}

void ServiceRecovery::follow(const std::optional<std::string>& failure)
{
    if (!failure) {
        stop();
        return;
    }
    if (run_ && shown_ == *failure)
        return;
    stop();
    shown_ = *failure;
    auto run = std::make_shared<Run>();
    try {
        std::thread([run, probe = probe_, presence = presence_, wake = wake_, pauses = pauses_, shown = shown_] {
            ask(run, probe, presence, wake, pauses, shown);
        }).detach();
    } catch (const std::system_error&) {
        // No thread: the pane stays as it is until it is opened again.
        return;
    }
    run_ = std::move(run);
}

void ServiceRecovery::ask(const std::shared_ptr<Run>& run, const Probe& probe,
                          const std::shared_ptr<os_actions::ServicePresence>& presence,
                          const std::shared_ptr<WakeSlot>& wake, Pauses pauses, const std::string& shown)
{
    // Made here: opening a watch waits on the system bus.
    std::unique_ptr<os_actions::PresenceWatch> watch;
    if (presence)
        if (auto made = presence->watch([run] {
                {
                    std::lock_guard guard(run->mutex);
                    run->presence_changed = true;
                }
                run->woken.notify_all();
            }))
            watch = std::move(*made);
    auto absent = [&] { return watch && watch->present() == std::optional<bool>(false); };
    auto came_present = [&](bool came) { return came && watch && watch->present() == std::optional<bool>(true); };

    auto pause = pauses.first;
    for (;;) {
        bool came = false;
        {
            std::unique_lock guard(run->mutex);
            // An absent service is waited for; any other is asked again
            // after a pause, which grows while nothing changes.
            came = run->sleep(guard, absent() ? std::nullopt : std::optional(pause));
            if (run->stopped)
                return;
            pause = came ? pauses.first : std::min(pause * 2, pauses.longest);
            if (absent())
                continue;
        }
        // A service seen to come is no longer the failure shown: the pane's
        // own reading is then its one reading, with no probe before it.
        const bool arrived = came_present(came);
        auto answer = arrived ? vesk::Status{} : probe();
        bool changed = answer.has_value() || answer.error().text != shown;
        {
            std::lock_guard guard(run->mutex);
            if (run->stopped)
                return;
            run->changed = changed;
        }
        if (changed) {
            if (wake)
                wake->wake();
            return;
        }
    }
}

bool ServiceRecovery::take_change()
{
    if (!run_)
        return false;
    {
        std::lock_guard guard(run_->mutex);
        if (!run_->changed)
            return false;
    }
    run_.reset();
    return true;
}

} // namespace settings::panes
