#pragma once

// The loop's wake, handed to workers before the pane has seen it: a worker
// started at construction wakes the loop once the first frame has given the
// wake, and does nothing before that.

#include <functional>
#include <mutex>
#include <utility>

#include "vesk_ui/wake.hpp"

namespace settings::panes {

class WakeSlot {
public:
    void set(const vesk_ui::WakeHandle& handle)
    {
        set([handle] { handle.wake(); });
    }
    void set(std::function<void()> wake)
    {
        std::lock_guard guard(mutex_);
        wake_ = std::move(wake);
    }
    // Called from any thread; the wake runs outside the slot's lock.
    void wake() const
    {
        std::function<void()> wake;
        {
            std::lock_guard guard(mutex_);
            wake = wake_;
        }
        if (wake)
            wake();
    }

private:
    mutable std::mutex mutex_;
    std::function<void()> wake_;
};

} // namespace settings::panes
