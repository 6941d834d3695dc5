#include "vesk_ui/action_socket.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fmt/format.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "base/interface_thread.hpp"
#include "base/log.hpp"
#include "base/unique_fd.hpp"
#include "vesk_ui/application_id.hpp"

namespace vesk_ui::launch {
namespace {

constexpr std::size_t read_chunk = 16 * 1024;
constexpr std::size_t accepts_per_service = 16;

vesk::Error sys_error(std::string_view what, const std::filesystem::path& path, int err)
{
    return vesk::Error(fmt::format("could not {} {}: {}", what, path.string(), std::strerror(err)));
}

// One folder of the socket path: created 0700 when missing. An existing one
// must be a real folder owned by us; `private_folder` demands that nobody
// else can enter it and closes it when it was left open.
vesk::Status ensure_folder(const std::filesystem::path& folder, bool private_folder)
{
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return std::unexpected(sys_error("create", folder, errno));
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0)
        return std::unexpected(sys_error("inspect", folder, errno));
    if (!S_ISDIR(st.st_mode))
        return vesk::fail(fmt::format("{} is not a folder", folder.string()));
    if (st.st_uid != ::geteuid())
        return vesk::fail(fmt::format("{} belongs to another user", folder.string()));
    if (private_folder && (st.st_mode & 077) != 0 && ::chmod(folder.c_str(), 0700) != 0)
        return std::unexpected(sys_error("restrict", folder, errno));
    return {};
}

vesk::Result<sockaddr_un> address_of(const std::filesystem::path& path)
{
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const std::string& text = path.native();
    if (text.size() >= sizeof(addr.sun_path))
        return vesk::fail(fmt::format("socket path {} is too long", text));
    std::memcpy(addr.sun_path, text.c_str(), text.size() + 1);
    return addr;
}

// A socket file left at the path: refused when a process still answers on
// it, removed when it is stale.
vesk::Status clear_stale_socket(const std::filesystem::path& path, const sockaddr_un& addr)
{
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        if (errno == ENOENT)
            return {};
        return std::unexpected(sys_error("inspect", path, errno));
    }
    if (!S_ISSOCK(st.st_mode))
        return vesk::fail(fmt::format("{} exists and is not a socket", path.string()));
    vesk::UniqueFd probe(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (probe.get() < 0)
        return std::unexpected(sys_error("probe", path, errno));
    if (::connect(probe.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof(addr)) == 0)
        return vesk::fail(fmt::format("another process already serves actions at {}", path.string()));
    if (::unlink(path.c_str()) != 0 && errno != ENOENT)
        return std::unexpected(sys_error("remove stale socket", path, errno));
    return {};
}

bool write_some(int fd, std::string& out)
{
    while (!out.empty()) {
        ssize_t n = ::send(fd, out.data(), out.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno == EAGAIN || errno == EWOULDBLOCK;
        }
        out.erase(0, static_cast<std::size_t>(n));
    }
    return true;
}

} // namespace

struct ActionSocket::State {
    using Clock = std::chrono::steady_clock;

    // The first line of a peer, not answered yet: when it was first handed
    // over, when it is due again at the latest, and the loop's wake count
    // at its last try.
    struct Kept {
        Clock::time_point arrived;
        Clock::time_point retry_by;
        std::uint64_t wakes = 0;
    };

    struct Client {
        vesk::UniqueFd fd;
        // When the peer connected or last had a line answered.
        Clock::time_point since{};
        std::string in{};
        std::string out{};
        std::optional<Kept> kept{};
        bool peer_closed = false;
        bool broken = false;
    };

    // A peer that was answered for the last time: its input is read and
    // dropped until it hangs up or its time is over.
    struct Closing {
        vesk::UniqueFd fd;
        Clock::time_point until;
    };

    std::filesystem::path path;
    SocketLimits limits;
    vesk::UniqueFd listener;
    uid_t owner = 0;
    dev_t dev = 0;
    ino_t ino = 0;
    std::vector<Client> clients;
    std::vector<Closing> closing;

    // Sends one fixed reply and hangs up. The reply is small enough for any
    // socket buffer, so one non-blocking write carries it.
    void refuse(vesk::UniqueFd fd, std::string_view message)
    {
        std::string line = error_line(message) + "\n";
        write_some(fd.get(), line);
        linger(std::move(fd));
    }

    // Closing a socket whose peer is still sending makes that peer's next
    // write fail with a broken pipe before it has read our answer; shutting
    // our side and draining its input for a while lets it read the answer.
    void linger(vesk::UniqueFd fd)
    {
        ::shutdown(fd.get(), SHUT_WR);
        if (closing.size() < limits.max_closing)
            closing.push_back(Closing{std::move(fd), Clock::now() + limits.closing_linger});
    }

    void drain_closing()
    {
        const auto now = Clock::now();
        std::erase_if(closing, [&](Closing& c) {
            for (;;) {
                char buffer[read_chunk];
                ssize_t n = ::recv(c.fd.get(), buffer, sizeof(buffer), MSG_DONTWAIT);
                if (n > 0)
                    continue;
                if (n < 0 && errno == EINTR)
                    continue;
                if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                    return now >= c.until;
                return true;
            }
        });
    }

    // A peer that has completed no line within the idle limit is told so
    // and let go.
    void drop_idle(Client& client, Clock::time_point now)
    {
        if (client.broken || has_complete_line(client) || now - client.since < limits.idle_limit)
            return;
        client.out += error_line(fmt::format("no complete request line within {} ms; closing the connection",
                                             limits.idle_limit.count()));
        client.out += '\n';
        write_some(client.fd.get(), client.out);
        linger(std::move(client.fd));
        client.broken = true;
    }

    void accept_waiting()
    {
        // A bounded number per call, so peers connecting without end cannot
        // hold a frame up either.
        for (std::size_t accepted = 0; accepted < accepts_per_service; ++accepted) {
            vesk::UniqueFd peer(::accept4(listener.get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
            if (peer.get() < 0) {
                if (errno == EINTR || errno == ECONNABORTED)
                    continue;
                return;
            }
            ucred cred{};
            socklen_t len = sizeof(cred);
            if (::getsockopt(peer.get(), SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || cred.uid != owner) {
                refuse(std::move(peer), "refused: the peer is not this session's user");
                continue;
            }
            if (clients.size() >= limits.max_clients) {
                refuse(std::move(peer), "refused: too many connections");
                continue;
            }
            clients.push_back(Client{.fd = std::move(peer), .since = Clock::now()});
        }
    }

    void read_from(Client& client)
    {
        // Reads at most one line's worth beyond what is buffered, so a peer
        // that sends without end is cut off at the line bound.
        while (!client.peer_closed && client.in.size() <= limits.max_line_bytes) {
            char buffer[read_chunk];
            ssize_t n = ::recv(client.fd.get(), buffer, sizeof(buffer), MSG_DONTWAIT);
            if (n > 0) {
                client.in.append(buffer, static_cast<std::size_t>(n));
                continue;
            }
            if (n == 0) {
                client.peer_closed = true;
                break;
            }
            if (errno == EINTR)
                continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK)
                client.broken = true;
            break;
        }
    }

    // A kept line is handed over again once the loop was woken since its
    // last try (what it waits for may have come in) or its time is due.
    static bool due(const Client& client, std::uint64_t wakes, Clock::time_point now)
    {
        return !client.kept || client.kept->wakes != wakes || now >= client.kept->retry_by;
    }

    void answer_lines(Client& client, const DeferringLineHandler& handler, std::uint64_t wakes)
    {
        std::size_t answered = 0;
        std::size_t start = 0;
        bool too_long = false;
        while (answered < limits.max_lines_per_service) {
            const std::size_t line_start = start;
            std::size_t end = client.in.find('\n', start);
            // The last line of a peer that has stopped sending counts even
            // without its newline.
            if (end == std::string::npos && client.peer_closed && start < client.in.size())
                end = client.in.size();
            if (end == std::string::npos) {
                too_long = client.in.size() - start > limits.max_line_bytes;
                break;
            }
            if (end - start > limits.max_line_bytes) {
                too_long = true;
                break;
            }
            std::string_view line(client.in.data() + start, end - start);
            if (!line.empty() && line.back() == '\r')
                line.remove_suffix(1);
            start = std::min(end + 1, client.in.size());
            if (line.empty())
                continue;
            const auto arrived = client.kept ? client.kept->arrived : Clock::now();
            LineAnswer answer = handler(line, arrived);
            if (!answer.reply) {
                // Replies go out in the order of the lines: this one and
                // those behind it wait for its answer.
                client.kept = Kept{arrived, answer.retry_by, wakes};
                start = line_start;
                break;
            }
            client.kept.reset();
            std::string reply = std::move(*answer.reply);
            // A reply past the bound would be cut when the peer is let go,
            // and half a JSON line reads as nothing: it is refused whole.
            if (reply.size() + 1 > limits.max_unread_reply_bytes)
                reply = error_line("the reply is too large to send");
            client.out += reply;
            client.out += '\n';
            client.since = Clock::now();
            ++answered;
        }
        client.in.erase(0, start);
        if (too_long) {
            // Nothing after an unbounded line can be trusted to be a line
            // boundary, so the peer is answered once and disconnected.
            client.out += error_line("request line too long");
            client.out += '\n';
            client.in.clear();
            write_some(client.fd.get(), client.out);
            linger(std::move(client.fd));
            client.broken = true;
        }
    }

    bool done(const Client& client) const
    {
        if (client.broken || client.out.size() > limits.max_unread_reply_bytes)
            return true;
        return client.peer_closed && client.out.empty() && !has_complete_line(client);
    }

    bool has_complete_line(const Client& client) const
    {
        return client.in.find('\n') != std::string::npos || (client.peer_closed && !client.in.empty());
    }
};

vesk::Result<std::filesystem::path> ActionSocket::default_path(std::string_view application_id)
{
    if (!is_valid_application_id(application_id))
        return vesk::fail(fmt::format("{:?} is not a valid application identifier", application_id));
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime == nullptr || *runtime == '\0' || runtime[0] != '/')
        return vesk::fail("XDG_RUNTIME_DIR does not name the user's runtime folder");
    return std::filesystem::path(runtime) / "vesk" / "actions" / (std::string(application_id) + ".sock");
}

bool ActionSocket::is_served(const std::filesystem::path& path)
{
    auto addr = address_of(path);
    if (!addr)
        return false;
    vesk::UniqueFd probe(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (probe.get() < 0)
        return false;
    return ::connect(probe.get(), reinterpret_cast<const sockaddr*>(&*addr), sizeof(*addr)) == 0;
}

vesk::Result<ActionSocket> ActionSocket::listen(const std::filesystem::path& path, SocketLimits limits)
{
    vesk::refuse_file_access_on_interface_thread("ActionSocket::listen", path.native());
    auto actions_folder = path.parent_path();
    VESK_TRY_VOID(ensure_folder(actions_folder.parent_path(), true));
    VESK_TRY_VOID(ensure_folder(actions_folder, true));
    auto addr = VESK_TRY(address_of(path));
    VESK_TRY_VOID(clear_stale_socket(path, addr));

    auto state = std::make_unique<State>();
    state->path = path;
    state->limits = limits;
    state->owner = ::geteuid();
    state->listener = vesk::UniqueFd(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (state->listener.get() < 0)
        return std::unexpected(sys_error("create socket for", path, errno));
    if (::bind(state->listener.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof(addr)) != 0)
        return std::unexpected(sys_error("bind", path, errno));
    // The folder is already private; the socket mode is the second fence.
    struct stat st {};
    if (::chmod(path.c_str(), 0600) != 0 || ::lstat(path.c_str(), &st) != 0) {
        int err = errno;
        ::unlink(path.c_str());
        return std::unexpected(sys_error("restrict", path, err));
    }
    state->dev = st.st_dev;
    state->ino = st.st_ino;
    if (::listen(state->listener.get(), 16) != 0) {
        int err = errno;
        ::unlink(path.c_str());
        return std::unexpected(sys_error("listen on", path, err));
    }
    return ActionSocket(std::move(state));
}

ActionSocket::ActionSocket(std::unique_ptr<State> state) : state_(std::move(state)) {}
ActionSocket::ActionSocket(ActionSocket&&) noexcept = default;
ActionSocket& ActionSocket::operator=(ActionSocket&&) noexcept = default;

ActionSocket::~ActionSocket()
{
    if (!state_)
        return;
    // Another instance may have replaced the file since; leave that one alone.
    struct stat st {};
    if (::lstat(state_->path.c_str(), &st) == 0 && st.st_dev == state_->dev && st.st_ino == state_->ino)
        ::unlink(state_->path.c_str());
}

void ActionSocket::append_poll_fds(std::vector<pollfd>& fds) const
{
    fds.push_back({.fd = state_->listener.get(), .events = POLLIN, .revents = 0});
    for (const auto& c : state_->closing)
        fds.push_back({.fd = c.fd.get(), .events = POLLIN, .revents = 0});
    for (const auto& client : state_->clients) {
        short events = 0;
        if (!client.peer_closed)
            events |= POLLIN;
        if (!client.out.empty())
            events |= POLLOUT;
        fds.push_back({.fd = client.fd.get(), .events = events, .revents = 0});
    }
}

void ActionSocket::service(const LineHandler& handler)
{
    service([&](std::string_view line, State::Clock::time_point) { return LineAnswer::ready(handler(line)); }, 0);
}

void ActionSocket::service(const DeferringLineHandler& handler, std::uint64_t wakes)
{
    State& s = *state_;
    s.drain_closing();
    s.accept_waiting();
    const auto now = State::Clock::now();
    for (auto& client : s.clients) {
        if (client.broken)
            continue;
        s.read_from(client);
        if (State::due(client, wakes, now))
            s.answer_lines(client, handler, wakes);
        if (!client.broken && !write_some(client.fd.get(), client.out))
            client.broken = true;
        s.drop_idle(client, now);
    }
    std::erase_if(s.clients, [&](const State::Client& client) { return s.done(client); });
}

std::optional<std::chrono::steady_clock::time_point> ActionSocket::next_deadline() const
{
    std::optional<std::chrono::steady_clock::time_point> next;
    auto consider = [&](std::chrono::steady_clock::time_point t) {
        if (!next || t < *next)
            next = t;
    };
    // A peer whose line is kept is not idle: its line is due again instead.
    for (const auto& client : state_->clients)
        consider(client.kept ? client.kept->retry_by : client.since + state_->limits.idle_limit);
    for (const auto& c : state_->closing)
        consider(c.until);
    return next;
}

bool ActionSocket::has_buffered_requests() const
{
    return std::any_of(state_->clients.begin(), state_->clients.end(),
                       [&](const State::Client& client) {
                           return !client.kept && state_->has_complete_line(client);
                       });
}

std::size_t ActionSocket::client_count() const { return state_->clients.size(); }

const std::filesystem::path& ActionSocket::path() const { return state_->path; }

std::string ActionSocket::error_line(std::string_view fixed_message)
{
    return fmt::format(R"({{"ok":false,"error":"{}"}})", fixed_message);
}

} // namespace vesk_ui::launch
