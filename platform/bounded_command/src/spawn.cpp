#include "spawn.hpp"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <fmt/format.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <sys/mman.h>
#include <system_error>
#include <unistd.h>

extern char** environ;

namespace bounded_command::detail {

namespace {

std::string describe(int error) { return std::system_category().message(error); }

struct Pipe {
    UniqueFd read;
    UniqueFd write;
};

// A process started with standard input, output or error closed gets those
// numbers back for the next descriptors it opens. One of ours there would
// be duplicated onto itself in the command, which keeps its close-on-exec
// mark, so the command would start with that stream closed and its first
// file in its place. Ours are moved above them.
UniqueFd above_standard_streams(int fd)
{
    if (fd < 0 || fd > STDERR_FILENO)
        return UniqueFd(fd);
    UniqueFd original(fd);
    return UniqueFd(::fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1));
}

vesk::Result<Pipe> make_output_pipe()
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return vesk::fail(fmt::format("could not create a pipe: {}", describe(errno)));
    Pipe pipe{above_standard_streams(fds[0]), above_standard_streams(fds[1])};
    if (!pipe.read.valid() || !pipe.write.valid())
        return vesk::fail(fmt::format("could not create a pipe: {}", describe(errno)));
    // Only our end is non-blocking; the command writes as it always would.
    int flags = ::fcntl(pipe.read.get(), F_GETFL);
    if (flags < 0 || ::fcntl(pipe.read.get(), F_SETFL, flags | O_NONBLOCK) != 0)
        return vesk::fail(fmt::format("could not set up a pipe: {}", describe(errno)));
    return pipe;
}

// The bytes live in an anonymous file rather than a pipe, so feeding them
// needs no writer and a command that never reads them cannot stall us.
vesk::Result<UniqueFd> make_stdin_file(const std::string& bytes)
{
    UniqueFd fd = above_standard_streams(::memfd_create("bounded-command-stdin", MFD_CLOEXEC));
    if (!fd.valid())
        return vesk::fail(fmt::format("could not prepare standard input: {}", describe(errno)));
    std::size_t written = 0;
    while (written < bytes.size()) {
        ssize_t n = ::write(fd.get(), bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return vesk::fail(fmt::format("could not prepare standard input: {}", describe(errno)));
        written += static_cast<std::size_t>(n);
    }
    if (::lseek(fd.get(), 0, SEEK_SET) != 0)
        return vesk::fail(fmt::format("could not prepare standard input: {}", describe(errno)));
    return fd;
}

// Sent to the child when the thread that started it ends: a command runs
// on the thread that waits for it, so the command ends with that thread, and
// with the whole program however it ends (a quit, SIGTERM, a crash).
constexpr int parent_gone_signal = SIGKILL;

// The child's end when it cannot become the command: the error goes to
// `report` as errno.
[[noreturn]] void fail_in_child(int report, int error)
{
    (void)!::write(report, &error, sizeof error);
    ::_exit(127);
}

// The child's side, between fork and exec: only calls that are safe after
// fork in a threaded program.
[[noreturn]] void become_command(const char* executable, char* const* argv, int input, int out, int err,
                                 int report, pid_t parent, const sigset_t& empty, Tether tether)
{
    auto fail = [report](int error) { fail_in_child(report, error); };
    if (::setpgid(0, 0) != 0)
        fail(errno);
    if (tether == Tether::StartingThread) {
        if (::prctl(PR_SET_PDEATHSIG, parent_gone_signal) != 0)
            fail(errno);
        // The program may have ended before the signal was asked for.
        if (::getppid() != parent)
            ::_exit(127);
    }
    struct sigaction default_action {};
    default_action.sa_handler = SIG_DFL;
    for (int signal = 1; signal < NSIG; ++signal)
        if (signal != SIGKILL && signal != SIGSTOP)
            (void)::sigaction(signal, &default_action, nullptr);
    if (::sigprocmask(SIG_SETMASK, &empty, nullptr) != 0)
        fail(errno);
    if (input < 0)
        input = ::open("/dev/null", O_RDONLY);
    if (input < 0 || ::dup2(input, STDIN_FILENO) < 0 || ::dup2(out, STDOUT_FILENO) < 0 ||
        ::dup2(err, STDERR_FILENO) < 0)
        fail(errno);
    // Descriptors another part of this process opened without O_CLOEXEC
    // must not leak into the command (nor keep our pipes open); the report
    // pipe closes itself at exec.
    (void)::close_range(STDERR_FILENO + 1, static_cast<unsigned>(report) - 1, 0);
    (void)::close_range(static_cast<unsigned>(report) + 1, ~0U, 0);
    ::execve(executable, argv, environ);
    fail_in_child(report, errno);
}

} // namespace

vesk::Result<Spawned> spawn_process(const std::string& executable, const std::vector<std::string>& argv,
                                    const std::optional<std::string>& stdin_bytes, Tether tether)
{
    Pipe out = VESK_TRY(make_output_pipe());
    Pipe err = VESK_TRY(make_output_pipe());
    UniqueFd input;
    if (stdin_bytes)
        input = VESK_TRY(make_stdin_file(*stdin_bytes));
    int report_fds[2];
    if (::pipe2(report_fds, O_CLOEXEC) != 0)
        return vesk::fail(fmt::format("could not start {}: {}", argv.front(), describe(errno)));
    UniqueFd report_read = above_standard_streams(report_fds[0]);
    UniqueFd report_write = above_standard_streams(report_fds[1]);
    if (!report_read.valid() || !report_write.valid())
        return vesk::fail(fmt::format("could not start {}: {}", argv.front(), describe(errno)));

    // Everything the child needs is made before the fork: it may not
    // allocate.
    std::vector<char*> raw_argv;
    raw_argv.reserve(argv.size() + 1);
    for (const std::string& arg : argv)
        raw_argv.push_back(const_cast<char*>(arg.c_str()));
    raw_argv.push_back(nullptr);
    sigset_t empty;
    sigemptyset(&empty);
    const pid_t parent = ::getpid();

    const pid_t pid = ::fork();
    if (pid < 0)
        return vesk::fail(fmt::format("could not start {}: {}", argv.front(), describe(errno)));
    if (pid == 0)
        become_command(executable.c_str(), raw_argv.data(), input.valid() ? input.get() : -1, out.write.get(),
                       err.write.get(), report_write.get(), parent, empty, tether);
    // The group is the child's from its first instruction on, whichever of
    // the two sets it first: a signal to it can never miss.
    (void)::setpgid(pid, pid);
    report_write.reset();

    // The report pipe closes at exec: an error read from it means the
    // program never ran.
    int error = 0;
    ssize_t got = 0;
    do
        got = ::read(report_read.get(), &error, sizeof error);
    while (got < 0 && errno == EINTR);
    if (got == static_cast<ssize_t>(sizeof error)) {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        return vesk::fail(fmt::format("could not start {}: {}", argv.front(), describe(error)));
    }

    // The write ends close here, so end of file arrives once the command
    // and everything it started have let go of them.
    return Spawned{pid, std::move(out.read), std::move(err.read)};
}

} // namespace bounded_command::detail
