#pragma once

#include <chrono>
#include <optional>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

#include <poll.h>

#include "base/result.hpp"

// The transport of the desktop-wide action host: a Unix stream socket in the
// user's runtime folder that speaks one request line and one reply line at a
// time. It is served from the user-interface thread between frames, so every
// call here returns at once; the bounds below keep one peer from holding a
// frame up or from growing memory without end.
namespace vesk_ui::launch {

struct SocketLimits {
    // A request line longer than this is answered with an error and the peer
    // is disconnected.
    std::size_t max_line_bytes = 64 * 1024;
    // Peers beyond this many are answered with an error and disconnected.
    // Room for many more than the desktop's own callers, so that a handful
    // of stuck peers waiting out their idle limit do not turn others away.
    std::size_t max_clients = 32;
    // A peer that leaves more reply bytes than this unread is disconnected.
    std::size_t max_unread_reply_bytes = 4u << 20;
    // Lines answered per peer and per service call; the rest waits for the
    // next call, so a flood of requests cannot stall a frame.
    std::size_t max_lines_per_service = 16;
    // A peer that completes no request line for this long (after connecting
    // or after its last answered line) is answered with an error and
    // disconnected, so idle or half-sending peers cannot hold every slot.
    std::chrono::milliseconds idle_limit{5000};
    // A turned-away peer is answered, its sending side shut, and its further
    // input read and dropped for up to this long, so it reads the refusal
    // instead of meeting a broken pipe; at most `max_closing` at a time.
    std::chrono::milliseconds closing_linger{2000};
    std::size_t max_closing = 32;
};

// Answers one request line (without its newline) with one reply line
// (without its newline).
using LineHandler = std::function<std::string(std::string_view line)>;

// A handler's answer to one request line: the reply line, or that it is not
// ready yet (it waits for work beside the interface thread). The socket then
// keeps the line, and the peer's later lines behind it, and hands it over
// again on a service after the loop was woken, and at `retry_by` at the
// latest; other peers are served meanwhile.
struct LineAnswer {
    std::optional<std::string> reply;
    std::chrono::steady_clock::time_point retry_by{};

    static LineAnswer ready(std::string reply) { return {std::move(reply), {}}; }
    static LineAnswer later(std::chrono::steady_clock::time_point retry_by) { return {std::nullopt, retry_by}; }
};

// Answers one request line, given when it was first handed over (the same
// on every try).
using DeferringLineHandler =
    std::function<LineAnswer(std::string_view line, std::chrono::steady_clock::time_point arrived)>;

class ActionSocket {
public:
    // $XDG_RUNTIME_DIR/vesk/actions/<application id>.sock. Fails when the
    // runtime folder is not set or not absolute, or the identifier is unfit for
    // a file name.
    static vesk::Result<std::filesystem::path> default_path(std::string_view application_id);

    // Creates the missing folders with mode 0700 (the last one must be ours
    // and is kept at 0700), replaces a stale socket left by a process that has
    // ended, binds, sets mode 0600 and listens. Refuses when another process
    // still serves the same path. Only peers whose user id equals this
    // process's effective user id are served.
    static vesk::Result<ActionSocket> listen(const std::filesystem::path& path, SocketLimits limits = {});

    // Whether a live process accepts connections at `path` now; a stale
    // socket file or no file at all is not served.
    static bool is_served(const std::filesystem::path& path);

    ActionSocket(ActionSocket&&) noexcept;
    ActionSocket& operator=(ActionSocket&&) noexcept;
    ActionSocket(const ActionSocket&) = delete;
    ActionSocket& operator=(const ActionSocket&) = delete;
    // Disconnects every peer and removes the socket file when it is still ours.
    ~ActionSocket();

    // The descriptors and events the event loop should wait on.
    void append_poll_fds(std::vector<pollfd>& fds) const;

    // Accepts waiting peers, reads what has arrived, answers complete lines
    // through `handler` and writes what the peers will take. Never blocks.
    void service(const LineHandler& handler);
    // The same with answers that may come later: `wakes` is the loop's wake
    // count, and a line not answered yet is handed over again once it has
    // changed since that line's last try, or once its time is due.
    void service(const DeferringLineHandler& handler, std::uint64_t wakes);

    // True when lines are already buffered beyond what the last service call
    // answered, not counting lines kept for a later answer; the event loop
    // must then not sleep.
    bool has_buffered_requests() const;

    std::size_t client_count() const;

    // When `service` must run next even if no peer sends anything: the
    // earliest idle limit, end of a lingering refusal or time due of a line
    // kept for a later answer. None when no peer is connected.
    std::optional<std::chrono::steady_clock::time_point> next_deadline() const;
    const std::filesystem::path& path() const;

    // The error reply the transport itself sends (refused peer, line too
    // long, too many peers), for a message that needs no JSON escaping.
    static std::string error_line(std::string_view fixed_message);

private:
    struct State;
    explicit ActionSocket(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

} // namespace vesk_ui::launch
