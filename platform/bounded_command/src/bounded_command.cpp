#include "bounded_command/bounded_command.hpp"

#include "child.hpp"

#include "base/interface_thread.hpp"

#include <algorithm>
#include <cerrno>
#include <fmt/format.h>
#include <poll.h>
#include <system_error>

namespace bounded_command {

namespace {

std::chrono::milliseconds from_seconds(std::uint64_t seconds)
{
    // A year is beyond any real limit and keeps the conversion exact.
    constexpr std::uint64_t longest = 365ULL * 24 * 3600;
    return std::chrono::seconds(static_cast<std::int64_t>(std::min(seconds, longest)));
}

} // namespace

vesk::Result<Output> run(const std::string& program, const std::vector<std::string>& args,
                         std::optional<std::string> stdin_bytes, std::size_t output_cap,
                         std::chrono::milliseconds time_limit)
{
    vesk::refuse_on_interface_thread("bounded_command::run", program);
    // This thread waits for the command to its end: the command ends with
    // it, however the program ends.
    auto child = VESK_TRY(detail::Child::start(PreparedCommand{program, args}, std::move(stdin_bytes),
                                               output_cap, time_limit, detail::Tether::StartingThread));
    for (;;) {
        child->step(detail::Clock::now());
        if (const auto& outcome = child->outcome())
            return *outcome;
        std::vector<pollfd> fds = child->poll_set();
        int timeout = child->poll_timeout_ms(detail::Clock::now());
        if (::poll(fds.data(), fds.size(), timeout) < 0 && errno != EINTR)
            // The child is ended and reaped as it goes out of scope.
            return vesk::fail(fmt::format("could not watch {}: {}", program,
                                          std::system_category().message(errno)));
    }
}

vesk::Result<Output> run(const std::string& program, const std::vector<std::string>& args,
                         std::optional<std::string> stdin_bytes, std::size_t output_cap,
                         std::uint64_t time_limit_seconds)
{
    return run(program, args, std::move(stdin_bytes), output_cap, from_seconds(time_limit_seconds));
}

AsyncCommand::AsyncCommand(std::unique_ptr<detail::Child> child) : child_(std::move(child)) {}
AsyncCommand::AsyncCommand(AsyncCommand&&) noexcept = default;
AsyncCommand& AsyncCommand::operator=(AsyncCommand&&) noexcept = default;
AsyncCommand::~AsyncCommand() = default;

vesk::Result<std::optional<Output>> AsyncCommand::try_wait()
{
    if (!child_)
        return vesk::fail("this command was moved away");
    child_->step(detail::Clock::now());
    const auto& outcome = child_->outcome();
    if (!outcome)
        return std::optional<Output>();
    if (!*outcome)
        return std::unexpected(outcome->error());
    return std::optional<Output>(**outcome);
}

vesk::Result<AsyncCommand> spawn_prepared(const PreparedCommand& command, std::optional<std::string> stdin_bytes,
                                          std::size_t output_cap, std::chrono::milliseconds time_limit)
{
    // Polled from wherever its owner is: it may outlive the thread that
    // started it, and ends with its owner or the program's end.
    auto child = VESK_TRY(
        detail::Child::start(command, std::move(stdin_bytes), output_cap, time_limit, detail::Tether::Owner));
    return AsyncCommand(std::move(child));
}

vesk::Result<AsyncCommand> spawn_prepared(const PreparedCommand& command, std::optional<std::string> stdin_bytes,
                                          std::size_t output_cap, std::uint64_t time_limit_seconds)
{
    return spawn_prepared(command, std::move(stdin_bytes), output_cap, from_seconds(time_limit_seconds));
}

} // namespace bounded_command
