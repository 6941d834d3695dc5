#pragma once

// Test support only: a plain client of the program's action socket, as the
// desktop's components reach a running Settings.

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace settings::testing {

// A bound only a fault reaches, also on a loaded machine.
inline constexpr std::chrono::seconds patience{60};

// One connection to the socket, one reply line per request line.
class Client {
public:
    using json = nlohmann::ordered_json;

    explicit Client(const std::filesystem::path& path)
    {
        fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::strncpy(addr.sun_path, path.c_str(), sizeof(addr.sun_path) - 1);
        connected_ = ::connect(fd_, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0;
    }
    ~Client() { ::close(fd_); }
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    bool connected() const { return connected_; }

    // Sends every request at once, then reads one reply for each.
    std::vector<json> ask(const std::vector<json>& requests)
    {
        std::string out;
        for (const auto& request : requests)
            out += request.dump() + "\n";
        std::string_view rest = out;
        while (!rest.empty()) {
            ssize_t n = ::send(fd_, rest.data(), rest.size(), MSG_NOSIGNAL);
            if (n <= 0)
                return {};
            rest.remove_prefix(static_cast<std::size_t>(n));
        }
        std::vector<json> replies;
        const auto deadline = std::chrono::steady_clock::now() + patience;
        while (replies.size() < requests.size() && std::chrono::steady_clock::now() < deadline) {
            if (auto end = buffered_.find('\n'); end != std::string::npos) {
                replies.push_back(json::parse(buffered_.substr(0, end)));
                buffered_.erase(0, end + 1);
                continue;
            }
            pollfd pfd{fd_, POLLIN, 0};
            if (::poll(&pfd, 1, 100) <= 0)
                continue;
            char chunk[8192];
            ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
            if (n <= 0)
                break;
            buffered_.append(chunk, static_cast<std::size_t>(n));
        }
        return replies;
    }
    json ask(const json& request)
    {
        auto replies = ask(std::vector<json>{request});
        return replies.empty() ? json() : replies.front();
    }

    // Starts `action` on `resource` and polls until it has an outcome; the
    // last reply (its "outcome" is "none" only when patience ran out).
    json run(std::string_view resource, std::string_view action, const json& args = json::object())
    {
        auto started = ask(json{{"op", "start"}, {"resource", resource}, {"action", action}, {"args", args}});
        if (started.value("outcome", "") != "started")
            return started;
        const std::string handle = started.value("handle", "");
        json reply;
        const auto deadline = std::chrono::steady_clock::now() + patience;
        do
            reply = ask(json{{"op", "poll"}, {"handle", handle}});
        while (reply.value("outcome", "") == "none" && std::chrono::steady_clock::now() < deadline);
        return reply;
    }

private:
    int fd_ = -1;
    bool connected_ = false;
    std::string buffered_;
};

} // namespace settings::testing
