#pragma once

// Test support only: no library code includes this. A server that a test
// starts as a foreground child, waits for by polling with a bound, and stops
// with SIGTERM when it is dropped. It runs in a process group of its own
// that ends with the test process, however that ends (peer_lifetime.hpp);
// a bare program name is the host's program from the system's folders.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/testing/peer_lifetime.hpp"

extern char** environ;

namespace vesk::testing {

class Process {
public:
    Process() = default;
    // `env` adds to or replaces the test's own environment; the output goes
    // to `log` when one is named.
    Process(const std::vector<std::string>& args, const std::map<std::string, std::string>& env = {},
            const std::string& log = {})
    {
        std::vector<std::string> vars;
        for (char** entry = environ; *entry != nullptr; ++entry) {
            std::string var = *entry;
            if (!env.contains(var.substr(0, var.find('='))))
                vars.push_back(var);
        }
        for (const auto& [name, value] : env)
            vars.push_back(name + "=" + value);
        std::vector<char*> envp;
        for (auto& v : vars)
            envp.push_back(v.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        ::posix_spawn_file_actions_init(&actions);
        if (!log.empty()) {
            ::posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
            ::posix_spawn_file_actions_adddup2(&actions, 1, 2);
        }
        pid_ = spawn_peer(args, envp.data(), &actions);
        ::posix_spawn_file_actions_destroy(&actions);
    }
    Process(Process&& other) noexcept : pid_(std::exchange(other.pid_, -1)) {}
    Process& operator=(Process&& other) noexcept
    {
        stop();
        pid_ = std::exchange(other.pid_, -1);
        return *this;
    }
    ~Process() { stop(); }

    bool started() const { return pid_ > 0; }

    // Polls `ready` every 10 ms for at most `limit`; false when the child
    // exited or the limit passed.
    bool wait_until(const std::function<bool()>& ready, std::chrono::milliseconds limit = std::chrono::seconds(20))
    {
        auto end = std::chrono::steady_clock::now() + limit;
        while (pid_ > 0 && std::chrono::steady_clock::now() < end) {
            if (ready())
                return true;
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                peer_ended(std::exchange(pid_, -1));
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    // Freezes the child (SIGSTOP), as a server that accepts and never
    // answers; `resume` lets it go on.
    void pause() const
    {
        if (pid_ > 0)
            ::kill(pid_, SIGSTOP);
    }
    void resume() const
    {
        if (pid_ > 0)
            ::kill(pid_, SIGCONT);
    }

    // Sends `signal` and waits up to `limit` for the child to end: its wait
    // status, or none when it is still running then (`stop` ends it later).
    std::optional<int> signal_and_wait(int signal, std::chrono::milliseconds limit)
    {
        if (pid_ <= 0)
            return std::nullopt;
        ::kill(pid_, signal);
        auto end = std::chrono::steady_clock::now() + limit;
        do {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                ::kill(-pid_, SIGKILL);
                peer_ended(std::exchange(pid_, -1));
                return status;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        } while (std::chrono::steady_clock::now() < end);
        return std::nullopt;
    }

    void stop()
    {
        if (pid_ <= 0)
            return;
        // A frozen child takes the signal only once it goes on.
        end_peer(std::exchange(pid_, -1));
    }

private:
    pid_t pid_ = -1;
};

inline int free_port()
{
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(fd);
    return ntohs(addr.sin_port);
}

inline bool accepts(int port)
{
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    ::close(fd);
    return ok;
}

// Polls `done` every 10 ms for at most `limit`.
inline bool eventually(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(30))
{
    auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return done();
}

} // namespace vesk::testing
