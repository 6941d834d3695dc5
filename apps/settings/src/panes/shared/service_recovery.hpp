#pragma once

// How a pane comes back by itself when its service does. While the pane
// shows that its service could not be read (absent, or not answering), the
// service is asked again on a thread of the recovery's own, never on the
// interface thread. A service whose coming onto the system can be seen, and
// that is absent, is not asked while it is: its coming is the change, and the
// pane's own reading then asks it once, with no call before it; one that is there but
// fails, or whose coming cannot be seen, is asked again after pauses that
// double up to a few seconds. Waiting costs nothing: the thread sleeps, and
// the pane's loop is woken only when the answer differs from the failure
// the pane shows. The pane then reads its service again as it always does.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/result.hpp"
#include "os_actions/service_presence.hpp"
#include "panes/shared/wake_slot.hpp"

namespace settings::panes {

// How long a recovery waits before asking a failing service again: the
// first pause, doubled after each answer alike up to the longest.
struct RecoveryPauses {
    std::chrono::milliseconds first{1000};
    std::chrono::milliseconds longest{4000};
};

class ServiceRecovery {
public:
    // The pane's first call to its service, made again until its answer is
    // other than the failure shown.
    using Probe = std::function<vesk::Status()>;
    using Pauses = RecoveryPauses;

    // `presence` is none where the service's coming cannot be seen; `wake`
    // brings the pane's loop round once the answer changed.
    ServiceRecovery(Probe probe, std::shared_ptr<os_actions::ServicePresence> presence, std::shared_ptr<WakeSlot> wake,
                    Pauses pauses = {});
    // Stops asking. A call still out ends at its own time-out and its
    // answer is dropped; nothing waits for it.
    ~ServiceRecovery();
    ServiceRecovery(const ServiceRecovery&) = delete;
    ServiceRecovery& operator=(const ServiceRecovery&) = delete;

    // After each reading of the service: `failure` is what the pane now
    // shows of it, none when it answered. A failure starts asking again,
    // unless asking already runs for that same failure; an answer ends it.
    void follow(const std::optional<std::string>& failure);
    // In each synchronisation, never blocking: whether the service's answer
    // changed from the failure shown. True once; the asking has then ended
    // and the pane reads the service again.
    bool take_change();

    // For tests: whether asking runs.
    bool asking() const { return run_ != nullptr; }

private:
    struct Run;
    void stop();
    // The asking, on its own thread.
    static void ask(const std::shared_ptr<Run>& run, const Probe& probe,
                    const std::shared_ptr<os_actions::ServicePresence>& presence, const std::shared_ptr<WakeSlot>& wake,
                    Pauses pauses, const std::string& shown);

    Probe probe_;
    std::shared_ptr<os_actions::ServicePresence> presence_;
    std::shared_ptr<WakeSlot> wake_;
    Pauses pauses_;
    std::shared_ptr<Run> run_;
    std::string shown_;
};

// A recovery's probe made of a call that answers a value: only whether it
// answered counts.
template <typename Call>
ServiceRecovery::Probe answered(Call call)
{
    return [call = std::move(call)]() -> vesk::Status {
        auto answer = call();
        if (!answer)
            return std::unexpected(answer.error());
        return {};
    };
}

} // namespace settings::panes
