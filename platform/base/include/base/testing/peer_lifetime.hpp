#pragma once

// Test support only: no library code includes this. Every peer a fixture
// starts (a bus daemon, a mock service, a display server, a print or mail
// server) ends when the test process ends, however it ends: it runs in a
// process group of its own, and the test program's watcher
// (cmake/test_peer_lifetime.cpp) resumes and ends every group still
// registered once the test process is gone. A peer whose start the test's
// end overtook (the test killed between the spawn and the registration)
// carries the test's tag in its environment, `VESK_TEST_PEER_OF=<pid>`, by
// which the watcher finds it all the same.

#include <signal.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>

#include <cerrno>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

#include "base/testing/host_tools.hpp"

extern "C" void vesk_test_peer_starting() __attribute__((weak));
extern "C" void vesk_test_peer_started(pid_t group) __attribute__((weak));
extern "C" void vesk_test_peer_ended(pid_t group) __attribute__((weak));

namespace vesk::testing {

// The environment variable that names the test process a peer started with.
inline constexpr std::string_view peer_tag = "VESK_TEST_PEER_OF";

// Starts `args` (a bare program name is taken from the system's program
// folders, see host_tool) in a process group of its own that ends with the
// test process; the pid, or -1 with errno set. `actions` may be null.
inline pid_t spawn_peer(const std::vector<std::string>& args, char* const* envp,
                        const posix_spawn_file_actions_t* actions = nullptr)
{
    if (args.empty()) {
        errno = EINVAL;
        return -1;
    }
    const std::string program = host_tool_or_name(args.front());
    std::vector<char*> argv;
    for (const auto& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    const std::string tag_prefix = std::string(peer_tag) + "=";
    std::string tag = tag_prefix + std::to_string(::getpid());
    std::vector<char*> env;
    for (char* const* entry = envp; entry != nullptr && *entry != nullptr; ++entry)
        if (!std::string_view(*entry).starts_with(tag_prefix))
            env.push_back(*entry);
    env.push_back(tag.data());
    env.push_back(nullptr);
    if (vesk_test_peer_starting != nullptr)
        vesk_test_peer_starting();
    posix_spawnattr_t attributes;
    ::posix_spawnattr_init(&attributes);
    ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    ::posix_spawnattr_setpgroup(&attributes, 0);
    pid_t pid = -1;
    const int failed = ::posix_spawn(&pid, program.c_str(), actions, &attributes, argv.data(), env.data());
    ::posix_spawnattr_destroy(&attributes);
    if (failed != 0) {
        errno = failed;
        return -1;
    }
    if (vesk_test_peer_started != nullptr)
        vesk_test_peer_started(pid);
    return pid;
}

// Ends the peer `pid` started by spawn_peer and everything in its group: a
// stopped one is resumed first, so it takes the signal. Waits for the
// leader; answers its wait status.
inline int end_peer(pid_t pid, int signal = SIGTERM)
{
    int status = 0;
    if (pid <= 0)
        return status;
    ::kill(-pid, SIGCONT);
    ::kill(-pid, signal);
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // What the leader left in its group goes with it.
    ::kill(-pid, SIGKILL);
    if (vesk_test_peer_ended != nullptr)
        vesk_test_peer_ended(pid);
    return status;
}

// For a peer whose leader the caller reaped itself.
inline void peer_ended(pid_t pid)
{
    if (pid > 0 && vesk_test_peer_ended != nullptr)
        vesk_test_peer_ended(pid);
}

} // namespace vesk::testing
