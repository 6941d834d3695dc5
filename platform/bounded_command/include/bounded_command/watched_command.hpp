#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/result.hpp"
#include "bounded_command/bounded_command.hpp"

// A command watched on a thread of its own, under the same bounds as
// spawn_prepared: the owner is told when its answer is in (`on_end`, called
// on that thread) instead of looking at it on a timer, so a window waiting
// for a tool sleeps until the tool has ended. Dropping a command that is
// still running ends its process group and reaps it, as dropping an
// AsyncCommand does.
namespace bounded_command {

class WatchedCommand {
public:
    // Starts the command; `on_end` (may be empty) is called once, after the
    // answer is in place.
    static vesk::Result<WatchedCommand> start(const PreparedCommand& command, std::optional<std::string> stdin_bytes,
                                              std::size_t output_cap, std::chrono::milliseconds time_limit,
                                              std::function<void()> on_end);

    WatchedCommand(WatchedCommand&&) noexcept;
    WatchedCommand& operator=(WatchedCommand&&) noexcept;
    WatchedCommand(const WatchedCommand&) = delete;
    WatchedCommand& operator=(const WatchedCommand&) = delete;
    ~WatchedCommand();

    // The answer once the command has ended, as try_wait gives it (the
    // output, or why it was ended); none while it runs. Never blocks.
    std::optional<vesk::Result<Output>> try_take();

    struct Watch;

private:
    explicit WatchedCommand(std::unique_ptr<Watch> watch);
    std::unique_ptr<Watch> watch_;
};

} // namespace bounded_command
