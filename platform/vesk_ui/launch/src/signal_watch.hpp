#pragma once

#include <csignal>

#include "base/result.hpp"

namespace vesk_ui::launch {

// Turns SIGINT and SIGTERM into a readable descriptor (signalfd) that the
// event loop waits on beside its other descriptors. The two signals are
// blocked for the calling thread while the watch lives and the previous mask
// comes back afterwards. No handler and no global variable is involved: the
// signal mask is the only process-wide state touched, and that cannot be
// avoided when signals are to be read as data.
class SignalWatch {
public:
    static vesk::Result<SignalWatch> start();

    SignalWatch(SignalWatch&& other) noexcept;
    SignalWatch& operator=(SignalWatch&&) = delete;
    SignalWatch(const SignalWatch&) = delete;
    SignalWatch& operator=(const SignalWatch&) = delete;
    ~SignalWatch();

    int fd() const { return fd_; }

    // Reads every pending signal without waiting; true when one asked the
    // program to end.
    bool take_stop_request();

private:
    SignalWatch(int fd, sigset_t previous) : fd_(fd), previous_(previous) {}
    int fd_ = -1;
    sigset_t previous_{};
};

} // namespace vesk_ui::launch
