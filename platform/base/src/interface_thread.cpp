/*
 * Tells whether the calling thread is marked as the interface thread, through an installed probe
 * if there is one, and aborts the process with a message when a blocking call is reported there.
 */
#include "base/interface_thread.hpp"

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace vesk {

namespace {

// A count and not a flag, so that the end of a nested mark leaves the thread marked until the
// outermost one ends.
thread_local int marks = 0;

// Set once, when a module is loaded, before any of its code runs.
std::atomic<InterfaceThreadProbe> program_probe{nullptr};

} // namespace

InterfaceThreadMark::InterfaceThreadMark() { ++marks; }

InterfaceThreadMark::~InterfaceThreadMark() { --marks; }

bool on_interface_thread()
{
    if (auto probe = program_probe.load(std::memory_order_acquire))
        return probe();
    return marks > 0;
}

void follow_interface_thread_of(InterfaceThreadProbe probe) { program_probe.store(probe, std::memory_order_release); }

void interface_thread_blocked(std::string_view call, std::string_view detail)
{
    std::fprintf(stderr, "panic: %.*s%s%.*s would block the interface thread\n", static_cast<int>(call.size()),
                 call.data(), detail.empty() ? "" : " ", static_cast<int>(detail.size()), detail.data());
    std::fflush(stderr);
    std::abort();
}

} // namespace vesk
