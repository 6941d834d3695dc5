#include "signal_watch.hpp"

#include <cerrno>
#include <cstring>
#include <fmt/format.h>
#include <pthread.h>
#include <sys/signalfd.h>
#include <unistd.h>
#include <utility>

namespace vesk_ui::launch {

vesk::Result<SignalWatch> SignalWatch::start()
{
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGINT);
    sigaddset(&stop_signals, SIGTERM);
    sigset_t previous;
    if (int err = pthread_sigmask(SIG_BLOCK, &stop_signals, &previous); err != 0)
        return vesk::fail(fmt::format("could not block the stop signals: {}", std::strerror(err)));
    int fd = ::signalfd(-1, &stop_signals, SFD_NONBLOCK | SFD_CLOEXEC);
    if (fd < 0) {
        int err = errno;
        pthread_sigmask(SIG_SETMASK, &previous, nullptr);
        return vesk::fail(fmt::format("could not watch the stop signals: {}", std::strerror(err)));
    }
    return SignalWatch(fd, previous);
}

SignalWatch::SignalWatch(SignalWatch&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), previous_(other.previous_)
{
}

SignalWatch::~SignalWatch()
{
    if (fd_ < 0)
        return;
    ::close(fd_);
    pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}

bool SignalWatch::take_stop_request()
{
    bool stop = false;
    signalfd_siginfo info{};
    while (::read(fd_, &info, sizeof(info)) == static_cast<ssize_t>(sizeof(info)))
        stop = stop || info.ssi_signo == SIGINT || info.ssi_signo == SIGTERM;
    return stop;
}

} // namespace vesk_ui::launch
