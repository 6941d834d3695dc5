// Ends every peer a test process started when that process ends, however it
// ends: a failed assertion, an abort, a time-out's SIGKILL. Each peer runs in
// a process group of its own, which the fixture registers here
// (base/testing/peer_lifetime.hpp; bounded_command registers the groups it
// starts). A watcher process, started at the first registration, learns the
// groups through a pipe whose only writer is this process; when the pipe
// closes, the test process is gone, and the watcher resumes each group still
// registered (a paused peer takes no signal while stopped), asks it to end,
// and kills what is left after a grace period.
#include <fcntl.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <mutex>

namespace {

constexpr int most_groups = 4096;
constexpr long grace_ms = 3000;
constexpr long step_ms = 20;

void pause_ms(long ms)
{
    timespec wait{.tv_sec = ms / 1000, .tv_nsec = (ms % 1000) * 1'000'000};
    while (::nanosleep(&wait, &wait) != 0 && errno == EINTR) {
    }
}

bool any_alive(const pid_t* groups, int count)
{
    for (int i = 0; i < count; ++i)
        if (groups[i] > 0 && ::kill(-groups[i], 0) == 0)
            return true;
    return false;
}

// The watcher's whole life. It runs in a child forked from a process with
// threads, so it calls only async-signal-safe functions.
[[noreturn]] void watch(int from_test)
{
    // Nothing of the test's may stay open here: not CTest's output pipes,
    // which would keep the run waiting, nor another writer of our pipe.
    ::dup2(from_test, 3);
    ::close_range(4, ~0U, 0);
    const int null = ::open("/dev/null", O_RDWR);
    for (int fd = 0; fd < 3; ++fd)
        ::dup2(null, fd);
    if (null > 2)
        ::close(null);
    // Away from the test's session and its signals: a terminal's Ctrl-C or
    // CTest ending the test must leave the watcher to do its work.
    ::setsid();
    struct sigaction ignore{};
    ignore.sa_handler = SIG_IGN;
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGQUIT})
        ::sigaction(signal, &ignore, nullptr);

    static pid_t groups[most_groups];
    int count = 0;
    std::int32_t records[256];
    while (true) {
        const ssize_t got = ::read(3, records, sizeof records);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        for (ssize_t i = 0; i < got / static_cast<ssize_t>(sizeof records[0]); ++i) {
            const std::int32_t record = records[i];
            if (record > 0) {
                int free_slot = -1;
                for (int g = 0; g < count && free_slot < 0; ++g)
                    if (groups[g] == 0)
                        free_slot = g;
                if (free_slot < 0 && count < most_groups)
                    free_slot = count++;
                if (free_slot >= 0)
                    groups[free_slot] = record;
            } else {
                for (int g = 0; g < count; ++g)
                    if (groups[g] == -record)
                        groups[g] = 0;
            }
        }
    }
    // The test process has ended.
    for (int g = 0; g < count; ++g)
        if (groups[g] > 0) {
            ::kill(-groups[g], SIGCONT);
            ::kill(-groups[g], SIGTERM);
        }
    for (long waited = 0; waited < grace_ms && any_alive(groups, count); waited += step_ms)
        pause_ms(step_ms);
    for (int g = 0; g < count; ++g)
        if (groups[g] > 0)
            ::kill(-groups[g], SIGKILL);
    ::_exit(0);
}

class Watcher {
public:
    void send(std::int32_t record)
    {
        std::lock_guard lock(mutex_);
        // A child forked from this process (a death test) starts its own.
        if (owner_ != ::getpid() && !start())
            return;
        // Four bytes are written whole (less than PIPE_BUF).
        while (::write(to_watcher_, &record, sizeof record) < 0 && errno == EINTR) {
        }
    }

private:
    bool start()
    {
        if (to_watcher_ >= 0)
            ::close(to_watcher_);
        to_watcher_ = -1;
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0)
            return false;
        // Twice forked, so the watcher is nobody's child here: CTest, which
        // ends a test's descendants, does not end it, and it is never left
        // a zombie of ours.
        const pid_t middle = ::fork();
        if (middle == 0) {
            ::close(ends[1]);
            if (::fork() == 0)
                watch(ends[0]);
            ::_exit(0);
        }
        ::close(ends[0]);
        if (middle < 0) {
            ::close(ends[1]);
            return false;
        }
        while (::waitpid(middle, nullptr, 0) < 0 && errno == EINTR) {
        }
        to_watcher_ = ends[1];
        owner_ = ::getpid();
        return true;
    }

    std::mutex mutex_;
    pid_t owner_ = 0;
    int to_watcher_ = -1;
};

// Never destroyed: peers may be registered while static objects are torn
// down, and the pipe must stay open until the process is gone.
Watcher& watcher()
{
    static auto* the_watcher = new Watcher();
    return *the_watcher;
}

} // namespace

extern "C" __attribute__((visibility("default"))) void vesk_test_peer_started(pid_t group)
{
    if (group > 0)
        watcher().send(group);
}

extern "C" __attribute__((visibility("default"))) void vesk_test_peer_ended(pid_t group)
{
    if (group > 0)
        watcher().send(-group);
}
