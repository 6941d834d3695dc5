#pragma once

// A gate a stand-in service's call waits at until the test opens it: a
// service that has not answered yet. A call made on the thread that built
// the gate (the test's, which runs the interface) is not held, since nobody
// could open the gate then; it is noted instead, so a test of a call made on
// the interface thread fails rather than hangs.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "vesk_ui/testing/harness.hpp"

namespace settings::testing {

class CallGate {
public:
    // The limit ends a wait no test opened (a fault), so nothing hangs.
    static constexpr std::chrono::seconds limit{20};

    // Called by the stand-in before it answers.
    void pass()
    {
        std::unique_lock guard(mutex_);
        ++calls_;
        if (std::this_thread::get_id() == interface_thread_) {
            ++on_interface_thread_;
            changed_.notify_all();
            return;
        }
        ++waiting_;
        changed_.notify_all();
        (void)changed_.wait_for(guard, limit, [&] { return open_; });
        --waiting_;
    }

    // Waits until a call is held at the gate.
    bool wait_for_caller()
    {
        std::unique_lock guard(mutex_);
        return changed_.wait_for(guard, limit, [&] { return waiting_ > 0 || on_interface_thread_ > 0; }) &&
               waiting_ > 0;
    }
    void open()
    {
        {
            std::lock_guard guard(mutex_);
            open_ = true;
        }
        changed_.notify_all();
    }
    void close()
    {
        std::lock_guard guard(mutex_);
        open_ = false;
    }
    int calls() const
    {
        std::lock_guard guard(mutex_);
        return calls_;
    }
    // Calls made on the interface thread.
    int on_interface_thread() const
    {
        std::lock_guard guard(mutex_);
        return on_interface_thread_;
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    const std::thread::id interface_thread_ = std::this_thread::get_id();
    int calls_ = 0;
    int waiting_ = 0;
    int on_interface_thread_ = 0;
    bool open_ = false;
};

// Runs the harness's frames until a call made after `calls_before` reaches
// the gate (a change started through the action host is checked, handed to
// the pane and posted to its worker over several frames, however busy the
// machine), then answers whether it is held there, off the interface thread.
inline bool frames_until_held(vesk_ui::testing::Harness& harness, CallGate& gate, int calls_before)
{
    return harness.run_until([&] { return gate.calls() > calls_before; }, CallGate::limit) && gate.wait_for_caller();
}

} // namespace settings::testing
