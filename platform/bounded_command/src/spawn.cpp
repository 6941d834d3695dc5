#include "spawn.hpp"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <fmt/format.h>
#include <spawn.h>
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

class FileActions {
public:
    FileActions() { ok_ = ::posix_spawn_file_actions_init(&actions_) == 0; }
    ~FileActions()
    {
        if (ok_)
            ::posix_spawn_file_actions_destroy(&actions_);
    }
    FileActions(const FileActions&) = delete;
    FileActions& operator=(const FileActions&) = delete;
    bool ok() const { return ok_; }
    posix_spawn_file_actions_t* get() { return &actions_; }

private:
    posix_spawn_file_actions_t actions_{};
    bool ok_ = false;
};

class SpawnAttributes {
public:
    SpawnAttributes() { ok_ = ::posix_spawnattr_init(&attributes_) == 0; }
    ~SpawnAttributes()
    {
        if (ok_)
            ::posix_spawnattr_destroy(&attributes_);
    }
    SpawnAttributes(const SpawnAttributes&) = delete;
    SpawnAttributes& operator=(const SpawnAttributes&) = delete;
    bool ok() const { return ok_; }
    posix_spawnattr_t* get() { return &attributes_; }

private:
    posix_spawnattr_t attributes_{};
    bool ok_ = false;
};

} // namespace

vesk::Result<Spawned> spawn_process(const std::string& executable, const std::vector<std::string>& argv,
                                    const std::optional<std::string>& stdin_bytes)
{
    Pipe out = VESK_TRY(make_output_pipe());
    Pipe err = VESK_TRY(make_output_pipe());
    UniqueFd input;
    if (stdin_bytes)
        input = VESK_TRY(make_stdin_file(*stdin_bytes));

    FileActions actions;
    SpawnAttributes attributes;
    if (!actions.ok() || !attributes.ok())
        return vesk::fail(fmt::format("could not start {}: out of memory", argv.front()));

    int rc = 0;
    auto check = [&rc](int result) {
        if (rc == 0)
            rc = result;
    };
    if (input.valid())
        check(::posix_spawn_file_actions_adddup2(actions.get(), input.get(), STDIN_FILENO));
    else
        check(::posix_spawn_file_actions_addopen(actions.get(), STDIN_FILENO, "/dev/null", O_RDONLY, 0));
    check(::posix_spawn_file_actions_adddup2(actions.get(), out.write.get(), STDOUT_FILENO));
    check(::posix_spawn_file_actions_adddup2(actions.get(), err.write.get(), STDERR_FILENO));
    // Descriptors another part of this process opened without O_CLOEXEC
    // must not leak into the command (nor keep our pipes open).
    check(::posix_spawn_file_actions_addclosefrom_np(actions.get(), STDERR_FILENO + 1));

    sigset_t empty;
    sigemptyset(&empty);
    sigset_t all;
    sigfillset(&all);
    sigdelset(&all, SIGKILL);
    sigdelset(&all, SIGSTOP);
    check(::posix_spawnattr_setflags(attributes.get(),
                                     POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF));
    check(::posix_spawnattr_setpgroup(attributes.get(), 0));
    check(::posix_spawnattr_setsigmask(attributes.get(), &empty));
    check(::posix_spawnattr_setsigdefault(attributes.get(), &all));
    if (rc != 0)
        return vesk::fail(fmt::format("could not start {}: {}", argv.front(), describe(rc)));

    std::vector<char*> raw_argv;
    raw_argv.reserve(argv.size() + 1);
    for (const std::string& arg : argv)
        raw_argv.push_back(const_cast<char*>(arg.c_str()));
    raw_argv.push_back(nullptr);

    pid_t pid = -1;
    rc = ::posix_spawn(&pid, executable.c_str(), actions.get(), attributes.get(), raw_argv.data(), environ);
    if (rc != 0)
        return vesk::fail(fmt::format("could not start {}: {}", argv.front(), describe(rc)));

    // The write ends close here, so end of file arrives once the command
    // and everything it started have let go of them.
    return Spawned{pid, std::move(out.read), std::move(err.read)};
}

} // namespace bounded_command::detail
