#include "child.hpp"

#include "program_lookup.hpp"
#include "spawn.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <fmt/format.h>
#include <mutex>
#include <set>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

// Defined only by the test programs (cmake/test_launch_guard.cpp,
// cmake/test_peer_lifetime.cpp), never by the product: a test program
// refuses a run of the host's own program in place of a stand-in, and ends
// what a test started when the test process ends, however it ends. Nothing
// in a user's environment changes what the product runs.
extern "C" bool vesk_test_launch_refused(const char* program, const char* executable, char* reason,
                                         std::size_t reason_size) __attribute__((weak, visibility("default")));
extern "C" void vesk_test_peer_started(pid_t group) __attribute__((weak, visibility("default")));
extern "C" void vesk_test_peer_ended(pid_t group) __attribute__((weak, visibility("default")));

namespace bounded_command::detail {

namespace {

// A single step reads at most this much per stream, so one call of
// try_wait stays short even next to a command that writes without pause.
constexpr std::size_t read_chunk = 64 * 1024;
constexpr int reads_per_step = 16;

// Without a process descriptor the leader's exit cannot be waited on, so
// run() looks again at this interval.
constexpr int fallback_tick_ms = 10;

// Far beyond any real use; keeps the deadline arithmetic from overflowing.
constexpr std::chrono::milliseconds longest_limit = std::chrono::hours(24 * 365);

std::string describe_limit(std::chrono::milliseconds limit)
{
    if (limit.count() % 1000 == 0) {
        auto seconds = limit.count() / 1000;
        return fmt::format("{} {}", seconds, seconds == 1 ? "second" : "seconds");
    }
    return fmt::format("{} milliseconds", limit.count());
}

int ceil_ms(Clock::duration d)
{
    if (d <= Clock::duration::zero())
        return 0;
    auto ms = std::chrono::ceil<std::chrono::milliseconds>(d).count();
    return static_cast<int>(std::min<decltype(ms)>(ms, 60'000));
}

// A descriptor that turns readable when the process exits, or none on a
// kernel without it. Called through syscall() because this glibc's header
// declares the wrapper without C linkage.
UniqueFd open_pidfd(pid_t pid)
{
    return UniqueFd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0U)));
}

// The process groups of the commands running now, so the program's end
// can end them all. One per process by nature: the commands of every
// worker are the program's.
struct StartedGroups {
    std::mutex mutex;
    std::set<pid_t> groups;
};

StartedGroups& started_groups()
{
    static StartedGroups started;
    return started;
}

} // namespace

vesk::Result<std::unique_ptr<Child>> Child::start(const PreparedCommand& command,
                                                  std::optional<std::string> stdin_bytes,
                                                  std::size_t output_cap, std::chrono::milliseconds time_limit,
                                                  Tether tether)
{
    // An argument with a NUL byte would reach the program cut short.
    for (const std::string& arg : command.args)
        if (arg.find('\0') != std::string::npos)
            return vesk::fail(fmt::format("cannot run {}: an argument contains a NUL byte", command.program));

    std::string executable = VESK_TRY(find_program(command.program, current_search_path()));
    if (vesk_test_launch_refused != nullptr) {
        std::array<char, 1024> reason{};
        if (vesk_test_launch_refused(command.program.c_str(), executable.c_str(), reason.data(), reason.size()))
            return vesk::fail(reason.data());
    }

    std::vector<std::string> argv;
    argv.reserve(command.args.size() + 1);
    argv.push_back(command.program);
    argv.insert(argv.end(), command.args.begin(), command.args.end());

    // The clock starts before the command does, so the limit also covers
    // the time the start itself takes.
    auto started = Clock::now();
    Spawned spawned = VESK_TRY(spawn_process(executable, argv, stdin_bytes, tether));

    std::unique_ptr<Child> child(new Child());
    child->program_ = command.program;
    child->pid_ = spawned.pid;
    child->pidfd_ = open_pidfd(spawned.pid);
    {
        auto& started = started_groups();
        std::lock_guard guard(started.mutex);
        started.groups.insert(spawned.pid);
    }
    if (vesk_test_peer_started != nullptr)
        vesk_test_peer_started(spawned.pid);
    child->stdout_ = std::move(spawned.stdout_read);
    child->stderr_ = std::move(spawned.stderr_read);
    child->cap_ = output_cap;
    child->limit_ = std::clamp(time_limit, std::chrono::milliseconds::zero(), longest_limit);
    child->deadline_ = started + child->limit_;
    return child;
}

Child::~Child()
{
    if (pid_ <= 0 || reaped_)
        return;
    // Dropped while running: nothing of it may outlive its owner.
    signal_group(SIGKILL);
    reap();
}

void Child::step(Clock::time_point now)
{
    if (outcome_)
        return;
    drain(stdout_, stdout_bytes_, Ending::StdoutOverCap);
    drain(stderr_, stderr_bytes_, Ending::StderrOverCap);
    notice_leader_exit();

    bool output_closed = !stdout_.valid() && !stderr_.valid();
    if (ending_ == Ending::None && leader_exited_ && output_closed) {
        std::optional<int> status = reap();
        if (status)
            outcome_ = Output{std::move(stdout_bytes_), std::move(stderr_bytes_), *status};
        else
            outcome_ = vesk::fail(fmt::format("could not learn how {} ended", program_));
        return;
    }

    enforce_bounds(now);
    // A command being ended is settled only after the final SIGKILL, so
    // nothing of its group can survive by ignoring SIGTERM.
    if (ending_ != Ending::None && kill_sent_ && leader_exited_) {
        reap();
        outcome_ = std::unexpected(ending_error());
    }
}

std::vector<pollfd> Child::poll_set() const
{
    std::vector<pollfd> fds;
    for (const UniqueFd* fd : {&stdout_, &stderr_})
        if (fd->valid())
            fds.push_back({fd->get(), POLLIN, 0});
    if (pidfd_.valid() && !leader_exited_)
        fds.push_back({pidfd_.get(), POLLIN, 0});
    return fds;
}

int Child::poll_timeout_ms(Clock::time_point now) const
{
    int timeout = 60'000;
    if (ending_ == Ending::None)
        timeout = ceil_ms(deadline_ - now);
    else if (!kill_sent_)
        timeout = ceil_ms(*term_sent_at_ + kill_grace - now);
    if (!pidfd_.valid() && !leader_exited_)
        timeout = std::min(timeout, fallback_tick_ms);
    return timeout;
}

void Child::drain(UniqueFd& fd, std::string& buffer, Ending over_cap)
{
    std::array<char, read_chunk> chunk;
    for (int i = 0; i < reads_per_step && fd.valid(); ++i) {
        ssize_t n = ::read(fd.get(), chunk.data(), chunk.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return;
        if (n <= 0) {
            fd.reset();
            return;
        }
        auto got = static_cast<std::size_t>(n);
        std::size_t room = cap_ - std::min(cap_, buffer.size());
        buffer.append(chunk.data(), std::min(room, got));
        if (got > room && ending_ == Ending::None)
            begin_ending(over_cap, Clock::now());
    }
}

void Child::notice_leader_exit()
{
    if (leader_exited_)
        return;
    // WNOWAIT leaves the leader a zombie: its pid, and so the group id,
    // stay ours until reap().
    siginfo_t info{};
    int rc;
    do {
        rc = ::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT);
    } while (rc < 0 && errno == EINTR);
    // ECHILD: someone else reaped it, so there is nothing left to wait for.
    if ((rc == 0 && info.si_pid != 0) || (rc < 0 && errno == ECHILD))
        leader_exited_ = true;
}

void Child::enforce_bounds(Clock::time_point now)
{
    if (ending_ == Ending::None && now >= deadline_)
        begin_ending(Ending::TimedOut, now);
    if (ending_ != Ending::None && !kill_sent_ && now >= *term_sent_at_ + kill_grace) {
        signal_group(SIGKILL);
        kill_sent_ = true;
    }
}

void Child::begin_ending(Ending why, Clock::time_point now)
{
    ending_ = why;
    term_sent_at_ = now;
    signal_group(SIGTERM);
}

void Child::signal_group(int signal) const
{
    if (!reaped_)
        ::kill(-pid_, signal);
}

std::optional<int> Child::reap()
{
    // Forgotten before the leader is reaped, so the program's end never
    // signals a group id that may name someone else's processes by then.
    {
        auto& started = started_groups();
        std::lock_guard guard(started.mutex);
        started.groups.erase(pid_);
    }
    int status = 0;
    pid_t r;
    do {
        r = ::waitpid(pid_, &status, 0);
    } while (r < 0 && errno == EINTR);
    reaped_ = true;
    if (vesk_test_peer_ended != nullptr)
        vesk_test_peer_ended(pid_);
    pidfd_.reset();
    if (r < 0)
        return std::nullopt;
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return std::nullopt;
}

vesk::Error Child::ending_error() const
{
    switch (ending_) {
    case Ending::TimedOut:
        return vesk::Error(vesk::ErrorKind::TimedOut,
                           fmt::format("{} did not finish within {}", program_, describe_limit(limit_)));
    case Ending::StdoutOverCap:
        return vesk::Error(fmt::format("{} wrote more than {} bytes to standard output", program_, cap_));
    case Ending::StderrOverCap:
        return vesk::Error(fmt::format("{} wrote more than {} bytes to standard error", program_, cap_));
    case Ending::None:
        break;
    }
    return vesk::Error(fmt::format("{} was ended", program_));
}

} // namespace bounded_command::detail

namespace bounded_command {

void end_started_programs()
{
    auto& started = detail::started_groups();
    std::lock_guard guard(started.mutex);
    // Their leaders are reaped by the threads that wait for them.
    for (pid_t group : started.groups)
        (void)::kill(-group, SIGKILL);
}

} // namespace bounded_command
