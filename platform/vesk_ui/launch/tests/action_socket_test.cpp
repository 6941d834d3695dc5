#include "vesk_ui/action_socket.hpp"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <vector>
#include <algorithm>
#include <gtest/gtest.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include "base/testing/temp_dir.hpp"

namespace vesk_ui::launch {
namespace {

namespace fs = std::filesystem;

// A private runtime folder per test, removed afterwards.
class ActionSocketTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        path = root / "vesk" / "actions" / "so.vesk.test.sock";
    }

    // Connects, sends `bytes`, then services the socket until `expected_lines`
    // replies arrived or the peer was hung up on. Never sleeps: it polls with
    // a short timeout and services in between.
    std::string exchange(ActionSocket& socket, int fd, std::string_view bytes, int expected_lines,
                         const LineHandler& handler)
    {
        if (!bytes.empty()) {
            EXPECT_EQ(::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
        }
        std::string received;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (std::chrono::steady_clock::now() < deadline) {
            socket.service(handler);
            pollfd pfd{.fd = fd, .events = POLLIN, .revents = 0};
            if (::poll(&pfd, 1, 10) <= 0)
                continue;
            char chunk[4096];
            ssize_t n = ::recv(fd, chunk, sizeof(chunk), MSG_DONTWAIT);
            if (n <= 0)
                break;
            received.append(chunk, static_cast<std::size_t>(n));
            if (std::count(received.begin(), received.end(), '\n') >= expected_lines)
                break;
        }
        return received;
    }

    static int connect_to(const fs::path& path)
    {
        int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::strcpy(addr.sun_path, path.c_str());
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr)) != 0) {
            ::close(fd);
            return -1;
        }
        return fd;
    }

    vesk::testing::TempDir temp_;
    fs::path root = temp_.path();
    fs::path path;
    LineHandler echo = [](std::string_view line) { return "echo:" + std::string(line); };
};

TEST_F(ActionSocketTest, FolderAndSocketArePrivate)
{
    auto socket = ActionSocket::listen(path);
    ASSERT_TRUE(socket) << socket.error().text;
    struct stat st {};
    ASSERT_EQ(::stat(path.parent_path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(::lstat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(ActionSocketTest, OpenFolderIsClosedAgain)
{
    // Both the application's own folder in the runtime folder and the
    // actions folder in it are private, also when found open.
    fs::create_directories(path.parent_path());
    ::chmod(path.parent_path().c_str(), 0777);
    ::chmod(path.parent_path().parent_path().c_str(), 0777);
    auto socket = ActionSocket::listen(path);
    ASSERT_TRUE(socket) << socket.error().text;
    for (const auto& folder : {path.parent_path(), path.parent_path().parent_path()}) {
        struct stat st {};
        ASSERT_EQ(::stat(folder.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u) << folder;
    }
}

TEST_F(ActionSocketTest, AnswersLinesInOrderAndRemovesSocketAtEnd)
{
    {
        auto socket = ActionSocket::listen(path);
        ASSERT_TRUE(socket) << socket.error().text;
        int fd = connect_to(path);
        ASSERT_GE(fd, 0);
        // A line split over two sends and a CR-LF ending still make two requests.
        EXPECT_EQ(exchange(*socket, fd, "one\r\ntw", 1, echo), "echo:one\n");
        EXPECT_EQ(exchange(*socket, fd, "o\n\n", 1, echo), "echo:two\n");
        ::close(fd);
    }
    EXPECT_FALSE(fs::exists(path));
}

TEST_F(ActionSocketTest, StaleSocketIsReplacedButLiveOneIsNot)
{
    {
        auto first = ActionSocket::listen(path);
        ASSERT_TRUE(first);
        auto second = ActionSocket::listen(path);
        ASSERT_FALSE(second);
        EXPECT_NE(second.error().text.find("already serves"), std::string::npos);
    }
    // A process that crashed leaves its socket file behind with nobody on it.
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strcpy(addr.sun_path, path.c_str());
    ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr)), 0);
    ::close(fd);
    auto again = ActionSocket::listen(path);
    EXPECT_TRUE(again) << again.error().text;
}

TEST_F(ActionSocketTest, OtherFileAtThePathIsLeftAlone)
{
    fs::create_directories(path.parent_path());
    { std::ofstream(path) << "not a socket"; }
    auto socket = ActionSocket::listen(path);
    ASSERT_FALSE(socket);
    EXPECT_NE(socket.error().text.find("is not a socket"), std::string::npos);
    EXPECT_TRUE(fs::is_regular_file(path));
}

TEST_F(ActionSocketTest, OverlongLineIsRefusedAndPeerDropped)
{
    auto socket = ActionSocket::listen(path, SocketLimits{.max_line_bytes = 64});
    ASSERT_TRUE(socket);
    int fd = connect_to(path);
    ASSERT_GE(fd, 0);
    std::string flood(200, 'x');
    std::string reply = exchange(*socket, fd, flood, 1, echo);
    EXPECT_EQ(reply, ActionSocket::error_line("request line too long") + "\n");
    socket->service(echo);
    EXPECT_EQ(socket->client_count(), 0u);
    ::close(fd);
}

// A reply too large to send is refused with an error line, never sent cut;
// the peer stays connected and the next reply is whole.
TEST_F(ActionSocketTest, AnOversizedReplyIsRefusedWhole)
{
    auto socket = ActionSocket::listen(path, SocketLimits{.max_unread_reply_bytes = 1024});
    ASSERT_TRUE(socket);
    int fd = connect_to(path);
    ASSERT_GE(fd, 0);
    LineHandler sized = [](std::string_view line) {
        return line == "big" ? std::string(R"({"ok":true,"value":")") + std::string(4096, 'x') + "\"}" : "small";
    };
    std::string reply = exchange(*socket, fd, "big\nsmall\n", 2, sized);
    EXPECT_EQ(reply, ActionSocket::error_line("the reply is too large to send") + "\nsmall\n");
    EXPECT_EQ(socket->client_count(), 1u);
    ::close(fd);
}

TEST_F(ActionSocketTest, PeersBeyondTheBoundAreRefused)
{
    auto socket = ActionSocket::listen(path, SocketLimits{.max_clients = 1});
    ASSERT_TRUE(socket);
    int first = connect_to(path);
    int second = connect_to(path);
    ASSERT_GE(first, 0);
    ASSERT_GE(second, 0);
    EXPECT_EQ(exchange(*socket, first, "a\n", 1, echo), "echo:a\n");
    // The second peer was turned away as soon as it was accepted.
    EXPECT_EQ(exchange(*socket, second, "", 1, echo), ActionSocket::error_line("refused: too many connections") + "\n");
    ::close(first);
    ::close(second);
}

// Peers that send nothing, or half a line, must not hold the slots for ever:
// after the idle limit they are told so and let go, and a newcomer is served.
TEST_F(ActionSocketTest, IdleAndHalfSendingPeersAreLetGo)
{
    using namespace std::chrono_literals;
    auto socket = ActionSocket::listen(path, SocketLimits{.max_clients = 2, .idle_limit = 100ms});
    ASSERT_TRUE(socket);
    int silent = connect_to(path);
    int half = connect_to(path);
    ASSERT_GE(silent, 0);
    ASSERT_GE(half, 0);
    const std::string closed =
        ActionSocket::error_line("no complete request line within 100 ms; closing the connection") + "\n";
    EXPECT_EQ(exchange(*socket, half, "{\"op\":\"li", 1, echo), closed);
    EXPECT_EQ(exchange(*socket, silent, "", 1, echo), closed);

    int fresh = connect_to(path);
    ASSERT_GE(fresh, 0);
    EXPECT_EQ(exchange(*socket, fresh, "a\n", 1, echo), "echo:a\n");
    // The loop is woken for the next idle limit without any peer sending.
    ASSERT_TRUE(socket->next_deadline().has_value());
    EXPECT_LE(*socket->next_deadline(), std::chrono::steady_clock::now() + 100ms);
    for (int fd : {silent, half, fresh})
        ::close(fd);
}

// An answered line restarts the idle limit, so a busy peer is never cut off.
TEST_F(ActionSocketTest, AnsweredLinesKeepAPeerConnected)
{
    using namespace std::chrono_literals;
    auto socket = ActionSocket::listen(path, SocketLimits{.idle_limit = 200ms});
    ASSERT_TRUE(socket);
    int fd = connect_to(path);
    ASSERT_GE(fd, 0);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(exchange(*socket, fd, "x\n", 1, echo), "echo:x\n");
    EXPECT_EQ(socket->client_count(), 1u);
    ::close(fd);
}

// A peer turned away for lack of room that writes its request anyway must
// read the refusal, not fail with a broken pipe.
TEST_F(ActionSocketTest, ARefusedPeerReadsTheRefusalAfterWriting)
{
    auto socket = ActionSocket::listen(path, SocketLimits{.max_clients = 1});
    ASSERT_TRUE(socket);
    int first = connect_to(path);
    ASSERT_GE(first, 0);
    EXPECT_EQ(exchange(*socket, first, "a\n", 1, echo), "echo:a\n");
    int second = connect_to(path);
    ASSERT_GE(second, 0);
    socket->service(echo);  // accepts and refuses the second peer
    const std::string request = "{\"op\":\"list\"}\n";
    EXPECT_EQ(::send(second, request.data(), request.size(), MSG_NOSIGNAL), static_cast<ssize_t>(request.size()))
        << std::strerror(errno);
    EXPECT_EQ(exchange(*socket, second, "", 1, echo), ActionSocket::error_line("refused: too many connections") + "\n");
    ::close(first);
    ::close(second);
}

TEST_F(ActionSocketTest, ManyLinesAreSpreadOverServiceCalls)
{
    auto socket = ActionSocket::listen(path, SocketLimits{.max_lines_per_service = 2});
    ASSERT_TRUE(socket);
    int fd = connect_to(path);
    ASSERT_GE(fd, 0);
    std::string reply = exchange(*socket, fd, "1\n2\n3\n4\n5\n", 5, echo);
    EXPECT_EQ(reply, "echo:1\necho:2\necho:3\necho:4\necho:5\n");
    EXPECT_FALSE(socket->has_buffered_requests());
    ::close(fd);
}

// A line whose answer is not ready yet (it waits for work beside the loop)
// is kept, with the peer's later lines behind it, while other peers are
// answered; it is handed over again, with the time it first arrived, once
// the loop was woken or its time is due, and never in between.
TEST_F(ActionSocketTest, ALineAnsweredLaterKeepsItsPlaceWhileOtherPeersAreAnswered)
{
    using Clock = std::chrono::steady_clock;
    auto socket = ActionSocket::listen(path);
    ASSERT_TRUE(socket);
    const auto far = Clock::now() + std::chrono::hours(1);
    auto retry_by = far;
    bool ready = false;
    std::vector<Clock::time_point> tries;
    DeferringLineHandler handler = [&](std::string_view line, Clock::time_point arrived) {
        if (line != "wait")
            return LineAnswer::ready("echo:" + std::string(line));
        tries.push_back(arrived);
        return ready ? LineAnswer::ready("done") : LineAnswer::later(retry_by);
    };
    std::uint64_t wakes = 0;
    // Services until `done` holds; a bound only a fault reaches.
    auto serve_until = [&](const std::function<bool()>& done) {
        const auto limit = Clock::now() + std::chrono::seconds(30);
        while (!done() && Clock::now() < limit)
            socket->service(handler, wakes);
        return done();
    };
    auto received = [](int fd) {
        std::string out;
        char chunk[512];
        for (ssize_t n; (n = ::recv(fd, chunk, sizeof chunk, MSG_DONTWAIT)) > 0;)
            out.append(chunk, static_cast<std::size_t>(n));
        return out;
    };

    int waiting = connect_to(path);
    int other = connect_to(path);
    ASSERT_GE(waiting, 0);
    ASSERT_GE(other, 0);
    ASSERT_EQ(::send(waiting, "wait\nafter\n", 11, MSG_NOSIGNAL), 11);
    ASSERT_EQ(::send(other, "other\n", 6, MSG_NOSIGNAL), 6);
    std::string other_reply;
    ASSERT_TRUE(serve_until([&] {
        other_reply += received(other);
        return !tries.empty() && other_reply == "echo:other\n";
    }));
    EXPECT_EQ(received(waiting), "");
    EXPECT_FALSE(socket->has_buffered_requests());
    ::close(other);
    ASSERT_TRUE(serve_until([&] { return socket->client_count() == 1; }));
    EXPECT_EQ(socket->next_deadline(), far);
    EXPECT_EQ(tries.size(), 1u);

    // Woken: handed over again, arriving when it first did.
    ready = true;
    ++wakes;
    std::string reply;
    ASSERT_TRUE(serve_until([&] {
        reply += received(waiting);
        return reply == "done\necho:after\n";
    }));
    ASSERT_EQ(tries.size(), 2u);
    EXPECT_EQ(tries[1], tries[0]);

    // Due by its time, with no wake.
    ready = false;
    retry_by = Clock::now();
    ASSERT_EQ(::send(waiting, "wait\n", 5, MSG_NOSIGNAL), 5);
    ASSERT_TRUE(serve_until([&] { return tries.size() == 4; }));
    EXPECT_EQ(tries[3], tries[2]);
    EXPECT_EQ(received(waiting), "");
    ::close(waiting);
}

// A peer of another user must never be served. Both fences are tried: with
// the modes as created, the other user cannot even connect; with the modes
// opened wide (as a careless administrator might), the peer check refuses.
TEST_F(ActionSocketTest, PeerOfAnotherUserIsRefused)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to act as another user";
    constexpr uid_t nobody = 65534;
    for (bool opened_wide : {false, true}) {
        SCOPED_TRACE(opened_wide ? "modes opened wide" : "modes as created");
        auto socket = ActionSocket::listen(path);
        ASSERT_TRUE(socket);
        if (opened_wide) {
            ::chmod(root.c_str(), 0755);
            ::chmod(path.parent_path().parent_path().c_str(), 0755);
            ::chmod(path.parent_path().c_str(), 0755);
            ::chmod(path.c_str(), 0666);
        }
        int channel[2];
        ASSERT_EQ(::pipe(channel), 0);
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(channel[0]);
            if (::setgid(nobody) != 0 || ::setuid(nobody) != 0)
                ::_exit(3);
            int fd = connect_to(path);
            if (fd < 0) {
                (void)!::write(channel[1], "connect refused\n", 16);
                ::_exit(0);
            }
            (void)!::send(fd, "{\"op\":\"list\"}\n", 14, MSG_NOSIGNAL);
            char buffer[512];
            pollfd pfd{.fd = fd, .events = POLLIN, .revents = 0};
            ssize_t n = ::poll(&pfd, 1, 5000) > 0 ? ::recv(fd, buffer, sizeof(buffer), 0) : 0;
            if (n > 0)
                (void)!::write(channel[1], buffer, static_cast<std::size_t>(n));
            ::_exit(0);
        }
        ::close(channel[1]);
        std::string seen;
        bool served = false;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (std::chrono::steady_clock::now() < deadline) {
            socket->service([&](std::string_view) {
                served = true;
                return std::string("{\"ok\":true}");
            });
            pollfd pfd{.fd = channel[0], .events = POLLIN, .revents = 0};
            if (::poll(&pfd, 1, 10) <= 0)
                continue;
            char buffer[512];
            ssize_t n = ::read(channel[0], buffer, sizeof(buffer));
            if (n <= 0)
                break;
            seen.append(buffer, static_cast<std::size_t>(n));
        }
        ::close(channel[0]);
        int status = 0;
        ::waitpid(child, &status, 0);
        ASSERT_TRUE(WIFEXITED(status));
        ASSERT_EQ(WEXITSTATUS(status), 0);
        EXPECT_FALSE(served);
        if (opened_wide)
            EXPECT_EQ(seen, ActionSocket::error_line("refused: the peer is not this session's user") + "\n");
        else
            EXPECT_EQ(seen, "connect refused\n");
        EXPECT_EQ(socket->client_count(), 0u);
    }
}

TEST(ActionSocketPath, FollowsTheRuntimeFolder)
{
    const char* saved = std::getenv("XDG_RUNTIME_DIR");
    std::string kept = saved ? saved : "";
    ::setenv("XDG_RUNTIME_DIR", "/run/user/1000", 1);
    auto path = ActionSocket::default_path("so.vesk.settings");
    ASSERT_TRUE(path);
    EXPECT_EQ(path->string(), "/run/user/1000/vesk/actions/so.vesk.settings.sock");
    EXPECT_FALSE(ActionSocket::default_path("../escape"));
    ::setenv("XDG_RUNTIME_DIR", "relative", 1);
    EXPECT_FALSE(ActionSocket::default_path("so.vesk.settings"));
    if (saved)
        ::setenv("XDG_RUNTIME_DIR", kept.c_str(), 1);
    else
        ::unsetenv("XDG_RUNTIME_DIR");
}

} // namespace
} // namespace vesk_ui::launch
