#pragma once

#include <string_view>

// The interface thread lays out, draws and handles input, and must never
// wait on a service, a program, a socket, a file write or a file lock. The
// toolkit marks the thread while it runs the loop, a frame, an input event
// or an action-host call; every blocking entry (bus calls, bounded
// commands, the CUPS client, the audio tools, the atomic file writer and
// every other writer, remover or lock of files, and the readers of the files
// Settings keeps) asks
// `refuse_on_interface_thread` first. In debug and test
// builds a blocking call on the marked thread ends the process with the
// call's name, so the test that made it fails where it was made; release
// builds do not check.
namespace vesk {

// Marks the calling thread as the interface thread while it lives. Marks
// nest; other threads are never marked.
class InterfaceThreadMark {
public:
    InterfaceThreadMark();
    ~InterfaceThreadMark();
    InterfaceThreadMark(const InterfaceThreadMark&) = delete;
    InterfaceThreadMark& operator=(const InterfaceThreadMark&) = delete;
};

bool on_interface_thread();

// A module loaded into the program carries its own copy of this library:
// it asks the program, through `probe`, instead of its own marks.
using InterfaceThreadProbe = bool (*)();
void follow_interface_thread_of(InterfaceThreadProbe probe);

// Ends the process: `call` (and `detail`, e.g. the program or service) was
// about to block the interface thread.
[[noreturn]] void interface_thread_blocked(std::string_view call, std::string_view detail);

inline void refuse_on_interface_thread([[maybe_unused]] std::string_view call,
                                       [[maybe_unused]] std::string_view detail = {})
{
#ifndef NDEBUG
    if (on_interface_thread())
        interface_thread_blocked(call, detail);
#endif
}

// What every file writer, remover and lock, and every reader of a stored
// file, asks first.
inline void refuse_file_access_on_interface_thread([[maybe_unused]] std::string_view call,
                                                   [[maybe_unused]] std::string_view detail = {})
{
#ifndef NDEBUG
    if (on_interface_thread())
        interface_thread_blocked(call, detail);
#endif
}

} // namespace vesk
