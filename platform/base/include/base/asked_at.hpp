#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

// When the operation the calling thread carries out was asked for. A change
// a person asks for may wait behind another call before it runs; its one
// time-out counts from the moment it was asked, not from when it ran, so a
// change said to have failed can never still be sent afterwards. Whoever
// runs an operation on a worker marks the worker's thread with the moment
// while it runs; the back ends read it and fail a call whose time is up
// instead of sending it. A thread that is not marked asks each call afresh.
namespace vesk {

using AskedClock = std::chrono::steady_clock;

// Marks the calling thread while it lives. Marks nest: the inner one counts
// while it lives, and the outer one again once it goes.
class AskedAt {
public:
    explicit AskedAt(AskedClock::time_point when);
    ~AskedAt();
    AskedAt(const AskedAt&) = delete;
    AskedAt& operator=(const AskedAt&) = delete;

private:
    std::optional<AskedClock::time_point> outer_;
};

// The moment the calling thread's operation was asked for; none when the
// thread is not marked.
std::optional<AskedClock::time_point> operation_asked_at();

// The program's own marks as nanoseconds of the steady clock, or -1 when the
// calling thread is not marked. A module loaded into the program carries its
// own copy of this library: it reads the program's marks through this
// function, handed to `follow_asked_at_of`.
std::int64_t program_asked_at_nanoseconds();
using AskedAtProbe = std::int64_t (*)();
void follow_asked_at_of(AskedAtProbe probe);

} // namespace vesk
