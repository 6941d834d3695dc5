#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

#include <poll.h>

#include "base/result.hpp"
#include "base/unique_fd.hpp"
#include "bounded_command/bounded_command.hpp"
#include "spawn.hpp"

namespace bounded_command::detail {

using vesk::UniqueFd;

using Clock = std::chrono::steady_clock;

// One started command and everything needed to watch it without blocking:
// its output pipes, a descriptor that becomes readable when it exits, and
// its bounds. The leader is reaped only after the last signal to its group
// has been sent, so the group id can never name someone else's processes.
class Child {
public:
    static vesk::Result<std::unique_ptr<Child>> start(const PreparedCommand& command,
                                                      std::optional<std::string> stdin_bytes,
                                                      std::size_t output_cap, std::chrono::milliseconds time_limit,
                                                      Tether tether);

    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    // Ends whatever is left of the group and reaps the leader.
    ~Child();

    // Reads what is waiting, notices the leader's exit, enforces the bounds
    // and settles the outcome when the command is over. Never blocks.
    void step(Clock::time_point now);

    const std::optional<vesk::Result<Output>>& outcome() const { return outcome_; }

    // What run() waits on between steps, and for how long at most.
    std::vector<pollfd> poll_set() const;
    int poll_timeout_ms(Clock::time_point now) const;

private:
    enum class Ending { None, TimedOut, StdoutOverCap, StderrOverCap };

    Child() = default;

    void drain(UniqueFd& fd, std::string& buffer, Ending over_cap);
    void notice_leader_exit();
    void enforce_bounds(Clock::time_point now);
    void begin_ending(Ending why, Clock::time_point now);
    void signal_group(int signal) const;
    std::optional<int> reap(); // none when the exit status cannot be had
    vesk::Error ending_error() const;

    std::string program_;
    pid_t pid_ = -1;
    UniqueFd pidfd_;
    UniqueFd stdout_;
    UniqueFd stderr_;
    std::string stdout_bytes_;
    std::string stderr_bytes_;
    std::size_t cap_ = 0;
    std::chrono::milliseconds limit_{0};
    Clock::time_point deadline_;

    Ending ending_ = Ending::None;
    std::optional<Clock::time_point> term_sent_at_;
    bool kill_sent_ = false;
    bool leader_exited_ = false;
    bool reaped_ = false;
    std::optional<vesk::Result<Output>> outcome_;
};

} // namespace bounded_command::detail
