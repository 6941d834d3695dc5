#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/result.hpp"

// Runs external programs under bounds: no shell, arguments as separate argv
// entries, a cap on each captured stream and a time limit after which the
// command is ended together with its whole process group.
//
// How the bounds are reported:
// - A command past its limit is sent SIGTERM on its whole process group, and
//   SIGKILL shortly after (kill_grace) if anything in it is still alive; the
//   call then fails with "<program> did not finish within <N> seconds" (a
//   limit that is not whole seconds is named in milliseconds), of kind
//   vesk::ErrorKind::TimedOut. A command
//   counts as finished when it has exited and its output pipes are closed,
//   so a background child still holding them keeps it running.
// - A stream that grows past the cap is cut at the cap, the command is ended
//   the same way at once and the call fails with
//   "<program> wrote more than <N> bytes to standard output" (or "error").
// - A program that cannot be found fails with "program not found: <name>",
//   of kind vesk::ErrorKind::Absent, and nothing is run.
// - A command killed by a signal it was not sent by us finishes normally,
//   with exit status 128 + the signal number, as a shell would show it.
namespace bounded_command {

using Error = vesk::Error;

// The cap every caller passes: one mebibyte per stream.
inline constexpr std::size_t default_output_cap = 1'048'576;

// How long a command ended for its bounds gets between SIGTERM and SIGKILL.
inline constexpr std::chrono::milliseconds kill_grace{200};

struct Output {
    std::string stdout_bytes;
    std::string stderr_bytes;
    int exit_status = 0; // 0 means success
};

// A program and its arguments, started as they stand with the caller's
// environment. `program` is a bare name looked up on PATH, or a path.
struct PreparedCommand {
    std::string program;
    std::vector<std::string> args;
};

// Runs the command to its end and blocks the calling thread for at most
// about `time_limit` (plus kill_grace). `stdin_bytes` becomes the command's
// standard input; none gives it /dev/null.
vesk::Result<Output> run(const std::string& program, const std::vector<std::string>& args,
                         std::optional<std::string> stdin_bytes, std::size_t output_cap,
                         std::uint64_t time_limit_seconds);

// The same with a finer limit; std::chrono::seconds converts to it.
vesk::Result<Output> run(const std::string& program, const std::vector<std::string>& args,
                         std::optional<std::string> stdin_bytes, std::size_t output_cap,
                         std::chrono::milliseconds time_limit);

namespace detail {
class Child;
}

// A command started by spawn_prepared. It is polled with try_wait, which
// never blocks; the bounds are enforced at each call, so a caller that polls
// regularly (every frame) sees a time-out about when it happens. Destroying
// a command that is still running ends its process group and reaps it.
class AsyncCommand {
public:
    AsyncCommand(AsyncCommand&&) noexcept;
    AsyncCommand& operator=(AsyncCommand&&) noexcept;
    AsyncCommand(const AsyncCommand&) = delete;
    AsyncCommand& operator=(const AsyncCommand&) = delete;
    ~AsyncCommand();

    // Reads what the command wrote so far without waiting and answers:
    // - a value holding no Output: still running;
    // - a value holding the Output: finished (exit status inside);
    // - an error: over its time limit or its cap, or a failure to watch it.
    // Once an answer other than "still running" is given, every later call
    // gives the same answer again.
    vesk::Result<std::optional<Output>> try_wait();

private:
    explicit AsyncCommand(std::unique_ptr<detail::Child> child);
    friend vesk::Result<AsyncCommand> spawn_prepared(const PreparedCommand&, std::optional<std::string>,
                                                     std::size_t, std::chrono::milliseconds);

    std::unique_ptr<detail::Child> child_;
};

// Starts the command without waiting for it.
vesk::Result<AsyncCommand> spawn_prepared(const PreparedCommand& command, std::optional<std::string> stdin_bytes,
                                          std::size_t output_cap, std::chrono::milliseconds time_limit);

vesk::Result<AsyncCommand> spawn_prepared(const PreparedCommand& command, std::optional<std::string> stdin_bytes,
                                          std::size_t output_cap, std::uint64_t time_limit_seconds);

// Ends every command running now, with whatever each started, at once: for
// the program's end, so nothing it started outlives it. A command's own
// leader also ends by itself when the thread waiting for it ends.
void end_started_programs();

} // namespace bounded_command
