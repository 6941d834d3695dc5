#pragma once

// A plain client of an application's action socket, as the desktop's
// components speak to it: one request line, one reply line, in order.

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace settings::testing {

class SocketClient {
public:
    using Json = nlohmann::ordered_json;
    // A bound only a fault reaches, also on a loaded machine.
    static constexpr std::chrono::seconds patience{60};

    explicit SocketClient(const std::filesystem::path& path)
    {
        fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::strncpy(addr.sun_path, path.c_str(), sizeof(addr.sun_path) - 1);
        connected_ = ::connect(fd_, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0;
    }
    ~SocketClient() { ::close(fd_); }
    SocketClient(const SocketClient&) = delete;
    SocketClient& operator=(const SocketClient&) = delete;

    bool connected() const { return connected_; }

    bool send(const std::vector<Json>& requests)
    {
        std::string out;
        for (const auto& request : requests)
            out += request.dump() + "\n";
        std::string_view rest = out;
        while (!rest.empty()) {
            ssize_t n = ::send(fd_, rest.data(), rest.size(), MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            rest.remove_prefix(static_cast<std::size_t>(n));
        }
        return true;
    }

    // The next reply line, waiting up to `bound` for it (none: only one
    // already here); none when none came.
    std::optional<Json> reply(std::chrono::milliseconds bound)
    {
        const auto deadline = std::chrono::steady_clock::now() + bound;
        for (;;) {
            if (auto end = buffered_.find('\n'); end != std::string::npos) {
                auto line = buffered_.substr(0, end);
                buffered_.erase(0, end + 1);
                return Json::parse(line);
            }
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            pollfd pfd{fd_, POLLIN, 0};
            if (::poll(&pfd, 1, static_cast<int>(std::max<long long>(left.count(), 0))) <= 0)
                return std::nullopt;
            char chunk[8192];
            ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
            if (n <= 0)
                return std::nullopt;
            buffered_.append(chunk, static_cast<std::size_t>(n));
        }
    }

    // Sends every request at once, then reads one reply for each.
    std::vector<Json> ask(const std::vector<Json>& requests)
    {
        std::vector<Json> replies;
        if (!send(requests))
            return replies;
        while (replies.size() < requests.size())
            if (auto next = reply(patience))
                replies.push_back(std::move(*next));
            else
                break;
        return replies;
    }
    Json ask(const Json& request)
    {
        auto replies = ask(std::vector<Json>{request});
        return replies.empty() ? Json() : replies.front();
    }

    // Starts `action` on `resource` and polls until it has an outcome; the
    // last reply (its "outcome" is "none" only when patience ran out).
    Json run(std::string_view resource, std::string_view action, const Json& args = Json::object())
    {
        auto started = ask(Json{{"op", "start"}, {"resource", resource}, {"action", action}, {"args", args}});
        if (started.value("outcome", "") != "started")
            return started;
        const std::string handle = started.value("handle", "");
        Json reply;
        const auto deadline = std::chrono::steady_clock::now() + patience;
        do
            reply = ask(Json{{"op", "poll"}, {"handle", handle}});
        while (reply.value("outcome", "") == "none" && std::chrono::steady_clock::now() < deadline);
        return reply;
    }

private:
    int fd_ = -1;
    bool connected_ = false;
    std::string buffered_;
};

} // namespace settings::testing
