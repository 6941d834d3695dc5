// Eight peers that hold connections without completing a line (four silent,
// four sending half a line, reconnecting whenever they are let go) beside
// eight peers that keep asking. Every request of the active peers must be
// answered: a refusal for lack of room is retried, and a request that gets
// no real answer within 15 s fails the run.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "base/testing/temp_dir.hpp"
#include "base/unique_fd.hpp"
#include "vesk_ui/action_socket.hpp"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

vesk::UniqueFd connect_to(const std::filesystem::path& path)
{
    vesk::UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // Copies one byte less than the array holds, so the zeroed last byte always ends the path.
    std::strncpy(addr.sun_path, path.c_str(), sizeof(addr.sun_path) - 1);
    if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof(addr)) != 0)
        return vesk::UniqueFd();
    return fd;
}

// One line from the peer, or empty when it hung up or the time ran out.
std::string read_line(int fd, Clock::time_point deadline)
{
    std::string line;
    while (Clock::now() < deadline) {
        // Waits in slices of 50 ms so that the deadline is checked again even when the peer stays
        // silent; the return can be about one slice late.
        pollfd pfd{fd, POLLIN, 0};
        if (::poll(&pfd, 1, 50) <= 0)
            continue;
        char c;
        ssize_t n = ::recv(fd, &c, 1, 0);
        // A hang-up or an error drops whatever part of a line had arrived, so the caller never
        // sees half an answer.
        if (n <= 0)
            return {};
        if (c == '\n')
            return line;
        line += c;
    }
    return {};
}

std::chrono::seconds soak_length()
{
    // Text that is not a number reads as 0 and is raised to 1, as is a negative value, so the soak
    // lasts at least a second.
    if (const char* text = std::getenv("VESK_SOAK_SECONDS"))
        return std::chrono::seconds(std::max(1, std::atoi(text)));
    return 60s;
}

void SocketSoak(benchmark::State& state)
{
    vesk::testing::TempDir dir;
    const auto path = dir.path() / "vesk" / "actions" / "so.vesk.soak.sock";
    auto listening = vesk_ui::launch::ActionSocket::listen(path);
    if (!listening) {
        state.SkipWithError(listening.error().text.c_str());
        return;
    }
    for (auto _ : state) {
        std::atomic<bool> stop = false;
        // The listening socket moves into the server thread, so the loop body can run only once;
        // the registration below fixes the iterations at one.
        std::thread server([&, socket = std::move(*listening)]() mutable {
            std::vector<pollfd> fds;
            while (!stop) {
                // The socket appends to the list, so the last round's entries have to go first.
                // The 20 ms limit on the poll lets the loop notice `stop` when no peer stirs.
                fds.clear();
                socket.append_poll_fds(fds);
                ::poll(fds.data(), fds.size(), 20);
                socket.service([](std::string_view line) { return "answer:" + std::string(line); });
            }
        });

        const auto end = Clock::now() + soak_length();
        std::vector<std::thread> idle;
        for (int i = 0; i < 8; ++i)
            idle.emplace_back([&, half = i % 2 == 1] {
                while (Clock::now() < end) {
                    vesk::UniqueFd fd = connect_to(path);
                    if (fd.get() < 0)
                        continue;
                    // Peers 1, 3, 5 and 7 send these six bytes without a newline. MSG_NOSIGNAL
                    // turns a write to a closed connection into an error instead of a SIGPIPE that
                    // would end the process.
                    if (half)
                        ::send(fd.get(), "{\"op\":", 6, MSG_NOSIGNAL);
                    read_line(fd.get(), end);  // until it is let go
                }
            });

        std::atomic<long> answered = 0, refusals = 0, unanswered = 0;
        std::vector<std::thread> active;
        for (int i = 0; i < 8; ++i)
            active.emplace_back([&, i] {
                for (long n = 0; Clock::now() < end; ++n) {
                    const std::string request = "peer " + std::to_string(i) + " request " + std::to_string(n);
                    // One limit covers all attempts at a request, and it may lie past `end`: a
                    // request begun in the last moment still gets its full 15 s, so the run can
                    // outlast the soak length.
                    const auto give_up = Clock::now() + 15s;
                    bool done = false;
                    while (!done && Clock::now() < give_up) {
                        vesk::UniqueFd fd = connect_to(path);
                        if (fd.get() < 0)
                            continue;
                        const std::string line = request + "\n";
                        ::send(fd.get(), line.data(), line.size(), MSG_NOSIGNAL);
                        const std::string reply = read_line(fd.get(), give_up);
                        // The peer and request numbers make each expected reply unique, so an
                        // answer meant for another request does not pass. An empty line counts as
                        // a refusal too, whereas a failed connect is retried uncounted.
                        if (reply == "answer:" + request)
                            done = true;
                        else
                            ++refusals;
                    }
                    ++(done ? answered : unanswered);
                }
            });
        // The active peers are joined while the server still runs, since their last requests need
        // it. Stopping it sooner would turn those into unanswered ones.
        for (auto& t : active)
            t.join();
        for (auto& t : idle)
            t.join();
        stop = true;
        server.join();
        state.counters["answered"] = static_cast<double>(answered);
        state.counters["refused_then_retried"] = static_cast<double>(refusals);
        state.counters["unanswered"] = static_cast<double>(unanswered);
        if (unanswered > 0)
            state.SkipWithError("an active request went unanswered");
    }
}
// Wall time is reported because the benchmark's own thread spends the run waiting in joins and
// uses little processor time.
BENCHMARK(SocketSoak)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
