#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

// Wakes the user-interface thread from other threads, and decides whether a
// published-value cell may publish now.
namespace vesk_ui::wake {

// A shared handle: copies wake and close the same thing. Thread-safe.
class WakeHandle {
public:
    // WakeHandle::new: a fresh, open handle that nobody waits on yet.
    WakeHandle();

    // Publications are authorised while the handle is open; a closed handle
    // (its event loop has ended) refuses them, so values published after
    // shutdown are dropped instead of waiting for a reader that never comes.
    bool authorize_publication() const;

    // Wakes whoever waits on this handle (and runs the notifier, on the
    // calling thread). Does nothing once closed.
    void wake() const;

    // Ends the handle: wakes every waiter; later wakes do nothing and
    // publications are refused.
    void close() const;
    bool is_closed() const;

    // The number of wakes so far; a waiter passes the count it has seen.
    std::uint64_t wake_count() const;

    // Waits until the wake count differs from `seen`, the handle is closed,
    // or the deadline passes (none: no deadline). Answers the wake count.
    std::uint64_t wait(std::uint64_t seen, std::optional<std::chrono::steady_clock::time_point> deadline) const;

    // Called after each wake on the waking thread, for loops that sleep in
    // another primitive (a window system's event queue). Replaces the
    // previous notifier; an empty function removes it.
    void set_notifier(std::function<void()> notifier) const;

    friend bool operator==(const WakeHandle& a, const WakeHandle& b) { return a.state_ == b.state_; }

private:
    struct State;
    std::shared_ptr<State> state_;
};

} // namespace vesk_ui::wake

namespace vesk_ui {
using wake::WakeHandle;
}
