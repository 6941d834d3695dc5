#pragma once

#include <chrono>
#include <csignal>
#include <memory>

#include "base/result.hpp"

namespace vesk_ui::launch {

// Turns SIGINT and SIGTERM into a readable descriptor that the event loop
// waits on beside its other descriptors. The two signals are blocked for the
// calling thread while the watch lives and the previous mask comes back
// afterwards; a small thread of the watch reads them (signalfd), so no
// handler and no global variable is involved.
//
// A stop request must end the program even when the interface thread is
// stuck where the loop cannot see it: when the watch still lives `grace`
// after the signal, the thread ends the process itself with 128 + the
// signal number, as the signal would have. Files are written atomically, so
// an end at any point leaves each one whole.
class SignalWatch {
public:
    static constexpr std::chrono::milliseconds default_grace{1500};

    static vesk::Result<SignalWatch> start(std::chrono::milliseconds grace = default_grace);
    // The same with the signals blocked and queued but not yet read: the
    // reading thread starts with start_watching(). A program that opens its
    // window first stays single-threaded meanwhile, which the C library's
    // streams are much cheaper in (the window system reads its keyboard
    // tables a character at a time).
    static vesk::Result<SignalWatch> prepare(std::chrono::milliseconds grace = default_grace);
    void start_watching();

    SignalWatch(SignalWatch&& other) noexcept;
    SignalWatch& operator=(SignalWatch&&) = delete;
    SignalWatch(const SignalWatch&) = delete;
    SignalWatch& operator=(const SignalWatch&) = delete;
    ~SignalWatch();

    // Readable once a stop was asked for.
    int fd() const;

    // True when a stop was asked for; never waits.
    bool take_stop_request();

private:
    struct State;
    explicit SignalWatch(std::unique_ptr<State> state) : state_(std::move(state)) {}
    std::unique_ptr<State> state_;
};

} // namespace vesk_ui::launch
