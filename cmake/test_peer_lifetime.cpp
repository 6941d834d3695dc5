// Ends every peer a test process started when that process ends, however it
// ends: a failed assertion, an abort, a time-out's SIGKILL. Each peer runs in
// a process group of its own, which the fixture registers here
// (base/testing/peer_lifetime.hpp; bounded_command registers the groups it
// starts). A watcher process, started at the first registration, learns the
// groups through a pipe whose only writer is this process; when the pipe
// closes, the test process is gone, and the watcher resumes each group still
// registered (a paused peer takes no signal while stopped), asks it to end,
// and kills what is left after a grace period. A peer the test was still
// starting when it was killed was never registered: the watcher finds it by
// the test's tag in its environment (VESK_TEST_PEER_OF=<pid>), also when it
// only starts during the grace period, and ends its group the same way.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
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
// How often the tagged peers are looked for, and for how long at least.
constexpr long tag_scan_ms = 200;
constexpr long tag_watch_ms = 600;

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

// "\0VESK_TEST_PEER_OF=<pid>\0" into `out`, without the allocator (the
// watcher may only make async-signal-safe calls); answers its length.
int tag_of(pid_t test, char* out)
{
    constexpr char name[] = "VESK_TEST_PEER_OF=";
    int length = 0;
    out[length++] = '\0';
    for (const char* c = name; *c != '\0'; ++c)
        out[length++] = *c;
    char digits[16];
    int count = 0;
    for (long value = test; value > 0 || count == 0; value /= 10)
        digits[count++] = static_cast<char>('0' + value % 10);
    while (count > 0)
        out[length++] = digits[--count];
    out[length++] = '\0';
    return length;
}

// Whether the file holds the bytes `needle` (the environment read with a
// NUL before it, so the tag's first entry matches too).
bool holds(int fd, const char* needle, int needle_length)
{
    static char buffer[65536];
    int kept = 1;
    buffer[0] = '\0';
    for (;;) {
        const ssize_t got = ::read(fd, buffer + kept, sizeof buffer - static_cast<std::size_t>(kept));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        const int filled = kept + static_cast<int>(got);
        for (int at = 0; at + needle_length <= filled; ++at) {
            int same = 0;
            while (same < needle_length && buffer[at + same] == needle[same])
                ++same;
            if (same == needle_length)
                return true;
        }
        // The last bytes may begin the tag that the next read ends.
        kept = needle_length - 1 < filled ? needle_length - 1 : filled;
        for (int i = 0; i < kept; ++i)
            buffer[i] = buffer[filled - kept + i];
    }
}

// Sends `signal` to the group of every process whose environment carries
// the tag; answers whether any was found.
bool signal_tagged(const char* tag, int tag_length, int signal)
{
    const int proc = ::open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (proc < 0)
        return false;
    bool found = false;
    static char entries[32768];
    for (;;) {
        const long got = ::syscall(SYS_getdents64, proc, entries, sizeof entries);
        if (got <= 0)
            break;
        for (long at = 0; at < got;) {
            const auto* entry = reinterpret_cast<const dirent64*>(entries + at);
            at += entry->d_reclen;
            pid_t pid = 0;
            const char* c = entry->d_name;
            for (; *c >= '0' && *c <= '9'; ++c)
                pid = pid * 10 + (*c - '0');
            if (*c != '\0' || pid <= 0 || pid == ::getpid())
                continue;
            char path[64] = "/proc/";
            int length = 6;
            for (const char* d = entry->d_name; *d != '\0' && length < 50; ++d)
                path[length++] = *d;
            for (const char* d = "/environ"; *d != '\0'; ++d)
                path[length++] = *d;
            path[length] = '\0';
            const int environ_fd = ::open(path, O_RDONLY | O_CLOEXEC);
            if (environ_fd < 0)
                continue;
            if (holds(environ_fd, tag, tag_length)) {
                found = true;
                const pid_t group = ::getpgid(pid);
                if (signal == SIGTERM) {
                    ::kill(pid, SIGCONT);
                    if (group > 0)
                        ::kill(-group, SIGCONT);
                }
                ::kill(pid, signal);
                if (group > 0 && group == pid)
                    ::kill(-group, signal);
            }
            ::close(environ_fd);
        }
    }
    ::close(proc);
    return found;
}

// The watcher's whole life. It runs in a child forked from a process with
// threads, so it calls only async-signal-safe functions.
[[noreturn]] void watch(int from_test, pid_t test)
{
    char tag[64];
    const int tag_length = tag_of(test, tag);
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
    // A peer the test was starting as it was killed may exec only now: the
    // tagged ones are looked for through the whole grace period.
    bool tagged = false;
    for (long waited = 0; waited < grace_ms; waited += step_ms) {
        if (waited % tag_scan_ms == 0)
            tagged = signal_tagged(tag, tag_length, SIGTERM);
        if (waited >= tag_watch_ms && !tagged && !any_alive(groups, count))
            break;
        pause_ms(step_ms);
    }
    for (int g = 0; g < count; ++g)
        if (groups[g] > 0)
            ::kill(-groups[g], SIGKILL);
    signal_tagged(tag, tag_length, SIGKILL);
    ::_exit(0);
}

class Watcher {
public:
    // Before a peer is spawned: its tag is looked for even when the test is
    // killed before it could register it.
    void ensure()
    {
        std::lock_guard lock(mutex_);
        if (owner_ != ::getpid())
            (void)start();
    }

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
        const pid_t test = ::getpid();
        const pid_t middle = ::fork();
        if (middle == 0) {
            ::close(ends[1]);
            if (::fork() == 0)
                watch(ends[0], test);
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

extern "C" __attribute__((visibility("default"))) void vesk_test_peer_starting() { watcher().ensure(); }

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
