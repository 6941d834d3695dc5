/*
 * Keeps, per thread, the time at which the current operation was asked for. An AskedAt object sets
 * the mark for its scope, and operation_asked_at reads it back. Once a probe is installed it
 * answers instead of the mark, passing nanoseconds, with a negative number for "no time".
 */
#include "base/asked_at.hpp"

#include <atomic>

namespace vesk {

namespace {

thread_local std::optional<AskedClock::time_point> asked_mark;

// Set once, when a module is loaded, before any of its code runs.
std::atomic<AskedAtProbe> program_asked_probe{nullptr};

} // namespace

// The earlier mark is saved before it is overwritten, so nested scopes unwind to the outer time.
AskedAt::AskedAt(AskedClock::time_point when) : outer_(asked_mark) { asked_mark = when; }

AskedAt::~AskedAt() { asked_mark = outer_; }

std::optional<AskedClock::time_point> operation_asked_at()
{
    if (auto probe = program_asked_probe.load(std::memory_order_acquire)) {
        const auto nanoseconds = probe();
        if (nanoseconds < 0)
            return std::nullopt;
        return AskedClock::time_point(std::chrono::nanoseconds(nanoseconds));
    }
    return asked_mark;
}

std::int64_t program_asked_at_nanoseconds()
{
    if (!asked_mark)
        return -1;
    return std::chrono::duration_cast<std::chrono::nanoseconds>(asked_mark->time_since_epoch()).count();
}

void follow_asked_at_of(AskedAtProbe probe) { program_asked_probe.store(probe, std::memory_order_release); }

} // namespace vesk
