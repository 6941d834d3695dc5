/*
 * Runs a command under a thread of its own, so its owner can ask for the answer without waiting.
 * The child is started on the caller's thread and then moved to the watching thread, which
 * alternates child steps with poll() until there is an outcome or the stop eventfd is written. The
 * answer crosses threads under the mutex in Watch, whose destructor writes the eventfd and joins.
 */
#include "bounded_command/watched_command.hpp"

#include <cerrno>
#include <mutex>
#include <system_error>
#include <thread>

#include <fmt/format.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include "child.hpp"

namespace bounded_command {

// Kept on the heap because the thread holds a plain pointer to it, which must stay good when the
// WatchedCommand is moved.
struct WatchedCommand::Watch {
    std::mutex mutex;
    std::optional<vesk::Result<Output>> answer;
    // Written once by the owner when it drops the command.
    vesk::UniqueFd stop;
    std::thread thread;

    ~Watch()
    {
        // Not joinable when start() failed before the thread existed.
        if (!thread.joinable())
            return;
        const std::uint64_t one = 1;
        while (::write(stop.get(), &one, sizeof one) < 0 && errno == EINTR) {
        }
        // The thread uses the members above, so it must finish before they go. on_end runs on it
        // too and must not drop the command, since a thread cannot join itself.
        thread.join();
    }
};

namespace {

// Watches `child` until it has an outcome or `stop` is written; the child
// is ended with the thread's end either way.
void watch(std::unique_ptr<detail::Child> child, WatchedCommand::Watch& watch, const std::function<void()>& on_end)
{
    for (;;) {
        child->step(detail::Clock::now());
        if (const auto& outcome = child->outcome()) {
            {
                std::lock_guard lock(watch.mutex);
                watch.answer = *outcome;
            }
            // Called after the lock is released, so on_end may call try_take().
            if (on_end)
                on_end();
            return;
        }
        std::vector<pollfd> fds = child->poll_set();
        // Last in the list, so fds.back() finds it however many streams are still open.
        fds.push_back({watch.stop.get(), POLLIN, 0});
        const int timeout = child->poll_timeout_ms(detail::Clock::now());
        if (::poll(fds.data(), fds.size(), timeout) < 0 && errno != EINTR) {
            {
                std::lock_guard lock(watch.mutex);
                watch.answer = vesk::fail(fmt::format("could not watch a command: {}",
                                                      std::system_category().message(errno)));
            }
            if (on_end)
                on_end();
            return;
        }
        // Leaves no answer and skips on_end; destroying the child kills its group.
        if ((fds.back().revents & POLLIN) != 0)
            return;
    }
}

} // namespace

WatchedCommand::WatchedCommand(std::unique_ptr<Watch> watch) : watch_(std::move(watch)) {}
WatchedCommand::WatchedCommand(WatchedCommand&&) noexcept = default;
WatchedCommand& WatchedCommand::operator=(WatchedCommand&&) noexcept = default;
WatchedCommand::~WatchedCommand() = default;

vesk::Result<WatchedCommand> WatchedCommand::start(const PreparedCommand& command,
                                                   std::optional<std::string> stdin_bytes, std::size_t output_cap,
                                                   std::chrono::milliseconds time_limit, std::function<void()> on_end)
{
    auto owned = std::make_unique<Watch>();
    owned->stop = vesk::UniqueFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!owned->stop.valid())
        return vesk::fail(fmt::format("could not watch {}: {}", command.program,
                                      std::system_category().message(errno)));
    // Tether::Owner, because the calling thread may end while the command should go on.
    auto child = VESK_TRY(detail::Child::start(command, std::move(stdin_bytes), output_cap, time_limit,
                                               detail::Tether::Owner));
    try {
        owned->thread = std::thread([child = std::move(child), state = owned.get(), on_end = std::move(on_end)]() mutable {
            watch(std::move(child), *state, on_end);
        });
    } catch (const std::system_error& e) {
        // The child went with the lambda that could not start: it is ended.
        return vesk::fail(fmt::format("could not watch {}: {}", command.program, e.what()));
    }
    return WatchedCommand(std::move(owned));
}

std::optional<vesk::Result<Output>> WatchedCommand::try_take()
{
    if (!watch_)
        return vesk::Result<Output>(vesk::fail("this command was moved away"));
    std::lock_guard lock(watch_->mutex);
    // Copied, not moved out, so later calls get the same answer; empty while the command runs.
    return watch_->answer;
}

} // namespace bounded_command
