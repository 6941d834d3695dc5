// vesk-action: reaches the action host of a running Vesk application over its
// socket, lists what it offers and starts actions.
//
//   vesk-action [--app ID | --socket PATH] [--timeout SECONDS] list [RESOURCE]
//   vesk-action [--app ID | --socket PATH] [--timeout SECONDS] start RESOURCE ACTION [JSON-ARGS]
//
// "start" polls until the operation has an outcome and prints the final reply.
// The time-out bounds that wait, not the operation: the operation goes on to
// its own end in the application, which keeps its outcome for its handle.
// When the time-out ends first, vesk-action says that the operation was
// started and that its outcome is not yet known, and names the handle.
// Exit status: 0 when the request succeeded (the operation completed), 1 when
// it failed, was refused or cancelled, 2 on wrong usage, 3 when the operation
// was started and its outcome is not yet known.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "base/result.hpp"
#include "vesk_ui/action_socket.hpp"

namespace {

using json = nlohmann::ordered_json;
using Clock = std::chrono::steady_clock;

constexpr const char* usage =
    "usage: vesk-action [--app ID | --socket PATH] [--timeout SECONDS] list [RESOURCE]\n"
    "       vesk-action [--app ID | --socket PATH] [--timeout SECONDS] start RESOURCE ACTION [JSON-ARGS]\n";

// The host answers every request within a frame. A request that has been
// sent is given this long for its reply whatever the time-out, so the caller
// always learns whether its operation was started.
constexpr std::chrono::seconds reply_grace{5};

constexpr int outcome_not_known = 3;

Clock::time_point reply_by(Clock::time_point deadline)
{
    return std::max(deadline, Clock::now() + reply_grace);
}

// The application whose host is reached when no other is named.
constexpr const char* default_application = "so.vesk.settings";

struct Options {
    std::string application = default_application;
    std::optional<std::string> socket;
    std::chrono::milliseconds timeout{120'000};
    std::vector<std::string> words;
};

class Connection {
public:
    static vesk::Result<Connection> open(const std::string& path)
    {
        int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return vesk::fail(fmt::format("could not create a socket: {}", std::strerror(errno)));
        Connection connection(fd);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        if (path.size() >= sizeof(addr.sun_path))
            return vesk::fail(fmt::format("socket path {} is too long", path));
        std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr)) != 0)
            return vesk::fail(fmt::format("could not reach the action host at {}: {}", path, std::strerror(errno)));
        return connection;
    }
    Connection(Connection&& other) noexcept : fd_(std::exchange(other.fd_, -1)), buffered_(std::move(other.buffered_)) {}
    Connection(const Connection&) = delete;
    ~Connection()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }

    // Sends one request and waits, until `deadline` at the latest, for its
    // reply line.
    vesk::Result<json> ask(const json& request, Clock::time_point deadline)
    {
        std::string line = request.dump() + "\n";
        std::string_view rest = line;
        while (!rest.empty()) {
            ssize_t n = ::send(fd_, rest.data(), rest.size(), MSG_NOSIGNAL);
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                return vesk::fail(fmt::format("could not send the request: {}", std::strerror(errno)));
            }
            rest.remove_prefix(static_cast<std::size_t>(n));
        }
        for (;;) {
            if (auto end = buffered_.find('\n'); end != std::string::npos) {
                std::string reply = buffered_.substr(0, end);
                buffered_.erase(0, end + 1);
                try {
                    return json::parse(reply);
                } catch (const json::exception& e) {
                    return vesk::fail(fmt::format("the action host answered something that is not JSON: {}", e.what()));
                }
            }
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0)
                return vesk::fail("the action host did not answer in time");
            pollfd pfd{.fd = fd_, .events = POLLIN, .revents = 0};
            int ready = ::poll(&pfd, 1, static_cast<int>(left.count()));
            if (ready < 0 && errno == EINTR)
                continue;
            if (ready <= 0)
                continue;
            char chunk[8192];
            ssize_t n = ::recv(fd_, chunk, sizeof(chunk), 0);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return vesk::fail("the action host closed the connection");
            buffered_.append(chunk, static_cast<std::size_t>(n));
        }
    }

private:
    explicit Connection(int fd) : fd_(fd) {}
    int fd_;
    std::string buffered_;
};

std::optional<Options> parse_options(int argc, char** argv)
{
    Options options;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        bool has_value = i + 1 < argc;
        if (arg == "--app" && has_value) {
            options.application = argv[++i];
        } else if (arg == "--socket" && has_value) {
            options.socket = argv[++i];
        } else if (arg == "--timeout" && has_value) {
            char* end = nullptr;
            double seconds = std::strtod(argv[++i], &end);
            if (end == nullptr || *end != '\0' || !(seconds > 0) || seconds > 86400)
                return std::nullopt;
            options.timeout = std::chrono::milliseconds(static_cast<long long>(seconds * 1000));
        } else if (arg.starts_with("--")) {
            return std::nullopt;
        } else {
            options.words.emplace_back(arg);
        }
    }
    return options;
}

int print_reply(const json& reply)
{
    bool ok = reply.is_object() && reply.value("ok", false);
    std::string text = reply.dump(2, ' ', false, json::error_handler_t::replace);
    std::fprintf(ok ? stdout : stderr, "%s\n", text.c_str());
    return ok ? 0 : 1;
}

int fail_with(const vesk::Error& error)
{
    std::fprintf(stderr, "vesk-action: %s\n", error.text.c_str());
    return 1;
}

int run_list(Connection& connection, const Options& options, Clock::time_point deadline)
{
    json request = {{"op", "list"}};
    if (options.words.size() == 2)
        request["resource"] = options.words[1];
    auto reply = connection.ask(request, reply_by(deadline));
    if (!reply)
        return fail_with(reply.error());
    return print_reply(*reply);
}

int run_start(Connection& connection, const Options& options, Clock::time_point deadline)
{
    json request = {{"op", "start"}, {"resource", options.words[1]}, {"action", options.words[2]}};
    if (options.words.size() == 4) {
        try {
            request["args"] = json::parse(options.words[3]);
        } catch (const json::exception& e) {
            std::fprintf(stderr, "vesk-action: the arguments are not JSON: %s\n", e.what());
            return 2;
        }
        if (!request["args"].is_object()) {
            std::fprintf(stderr, "vesk-action: the arguments must be a JSON object\n");
            return 2;
        }
    }
    auto reply = connection.ask(request, reply_by(deadline));
    if (!reply)
        return fail_with(vesk::Error("the request was sent but not answered, so whether the operation started is "
                                     "not known: " + reply.error().text));
    if (reply->value("outcome", "") != "started")
        return print_reply(*reply);

    const std::string handle = reply->value("handle", "");
    json poll = {{"op", "poll"}, {"handle", handle}};
    // Quick operations answer within a frame or two; slower ones are polled
    // less often so the host is not kept busy. The first poll is made
    // whatever the time-out: an operation applied at once has its outcome.
    auto interval = std::chrono::milliseconds(5);
    for (;;) {
        auto outcome = connection.ask(poll, reply_by(deadline));
        if (!outcome) {
            std::fprintf(stderr,
                         "vesk-action: the operation was started; its outcome is not yet known, as it could not be "
                         "asked for: %s\n",
                         outcome.error().text.c_str());
            return outcome_not_known;
        }
        if (outcome->value("outcome", "") != "none")
            return print_reply(*outcome);
        if (Clock::now() + interval >= deadline)
            break;
        std::this_thread::sleep_for(interval);
        interval = std::min(interval * 2, std::chrono::milliseconds(250));
    }
    // The operation is not stopped: it may be past the point where it can
    // be, and its outcome waits for this handle in the application.
    std::fprintf(stderr,
                 "vesk-action: the operation was started; its outcome is not yet known: the time-out ended "
                 "first, and the operation goes on in the application (handle %s)\n",
                 handle.c_str());
    return outcome_not_known;
}

} // namespace

int main(int argc, char** argv)
{
    auto options = parse_options(argc, argv);
    bool list = options && !options->words.empty() && options->words[0] == "list" && options->words.size() <= 2;
    bool start = options && !options->words.empty() && options->words[0] == "start" && options->words.size() >= 3
                 && options->words.size() <= 4;
    if (!list && !start) {
        std::fputs(usage, stderr);
        return 2;
    }
    std::string path;
    if (options->socket) {
        path = *options->socket;
    } else {
        auto socket_path = vesk_ui::launch::ActionSocket::default_path(options->application);
        if (!socket_path)
            return fail_with(socket_path.error());
        path = socket_path->string();
    }
    auto connection = Connection::open(path);
    if (!connection)
        return fail_with(connection.error());
    auto deadline = Clock::now() + options->timeout;
    return list ? run_list(*connection, *options, deadline) : run_start(*connection, *options, deadline);
}
