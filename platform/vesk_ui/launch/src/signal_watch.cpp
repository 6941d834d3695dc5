/*
 * Reads SIGINT and SIGTERM from a signalfd on a watcher thread and passes the first one on through
 * an eventfd that the loop polls. State holds what both threads use: signals come in on one
 * descriptor, the stop request leaves on another, and the destructor ends the watcher through the
 * third. After the first signal the watcher waits only for that third descriptor.
 */
#include "signal_watch.hpp"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fmt/format.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <thread>
#include <unistd.h>
#include <utility>

#include "base/unique_fd.hpp"

namespace vesk_ui::launch {

struct SignalWatch::State {
    vesk::UniqueFd signals;
    // Written by the watcher when a stop was asked for; the loop polls it.
    vesk::UniqueFd stop;
    // Written by the destructor: the watch ends, the watcher with it.
    vesk::UniqueFd done;
    // Signal masks belong to a thread, so the watch has to be destroyed on the thread that
    // prepared it for this mask to go back where it came from.
    sigset_t previous{};
    std::chrono::milliseconds grace{};
    std::thread watcher;

    void watch() const
    {
        pollfd fds[2] = {{signals.get(), POLLIN, 0}, {done.get(), POLLIN, 0}};
        int signal_number = 0;
        while (signal_number == 0) {
            if (::poll(fds, 2, -1) < 0) {
                if (errno == EINTR)
                    continue;
                return;
            }
            // Looked at before the signals, so the end of the watch wins when both are ready in
            // the same poll.
            if (fds[1].revents != 0)
                return;
            signalfd_siginfo info{};
            if (::read(signals.get(), &info, sizeof info) != static_cast<ssize_t>(sizeof info))
                continue;
            if (info.ssi_signo != SIGINT && info.ssi_signo != SIGTERM)
                continue;
            signal_number = static_cast<int>(info.ssi_signo);
            std::uint64_t one = 1;
            (void)!::write(stop.get(), &one, sizeof one);
        }
        pollfd finished{done.get(), POLLIN, 0};
        int waited = 0;
        do
            waited = ::poll(&finished, 1, static_cast<int>(grace.count()));
        while (waited < 0 && errno == EINTR);
        // Readable means the watch was destroyed in time. With 0 the grace has run out and the
        // process ends with 130 for SIGINT (128 + 2) or 143 for SIGTERM (128 + 15). _exit runs no
        // destructors or exit handlers, which could wait on the stuck thread.
        if (waited > 0)
            return;
        static constexpr char message[] = "stopping: the program did not end in time after the stop signal\n";
        (void)!::write(STDERR_FILENO, message, sizeof message - 1);
        ::_exit(128 + signal_number);
    }
};

vesk::Result<SignalWatch> SignalWatch::start(std::chrono::milliseconds grace)
{
    auto watch = prepare(grace);
    if (watch)
        watch->start_watching();
    return watch;
}

// A second call does nothing while a watcher exists. The thread holds the address of State, which
// stays the same when the SignalWatch is moved.
void SignalWatch::start_watching()
{
    // The watcher inherits the block, so the signals stay queued for it.
    if (!state_->watcher.joinable())
        state_->watcher = std::thread([raw = state_.get()] { raw->watch(); });
}

vesk::Result<SignalWatch> SignalWatch::prepare(std::chrono::milliseconds grace)
{
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGINT);
    sigaddset(&stop_signals, SIGTERM);
    auto state = std::make_unique<State>();
    state->grace = grace;
    if (int err = pthread_sigmask(SIG_BLOCK, &stop_signals, &state->previous); err != 0)
        return vesk::fail(fmt::format("could not block the stop signals: {}", std::strerror(err)));
    state->signals = vesk::UniqueFd(::signalfd(-1, &stop_signals, SFD_NONBLOCK | SFD_CLOEXEC));
    state->stop = vesk::UniqueFd(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
    state->done = vesk::UniqueFd(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
    if (!state->signals.valid() || !state->stop.valid() || !state->done.valid()) {
        int err = errno;
        // No SignalWatch exists yet whose destructor would put the mask back.
        pthread_sigmask(SIG_SETMASK, &state->previous, nullptr);
        return vesk::fail(fmt::format("could not watch the stop signals: {}", std::strerror(err)));
    }
    return SignalWatch(std::move(state));
}

SignalWatch::SignalWatch(SignalWatch&& other) noexcept : state_(std::move(other.state_)) {}

SignalWatch::~SignalWatch()
{
    if (!state_)
        return;
    std::uint64_t one = 1;
    (void)!::write(state_->done.get(), &one, sizeof one);
    // The watcher uses State through a plain pointer, so it must have ended before State is freed.
    if (state_->watcher.joinable())
        state_->watcher.join();
    pthread_sigmask(SIG_SETMASK, &state_->previous, nullptr);
}

int SignalWatch::fd() const { return state_->stop.get(); }

bool SignalWatch::take_stop_request()
{
    std::uint64_t count = 0;
    // Reading resets the eventfd's counter, so one request is reported once.
    return ::read(state_->stop.get(), &count, sizeof count) == static_cast<ssize_t>(sizeof count) && count > 0;
}

} // namespace vesk_ui::launch
