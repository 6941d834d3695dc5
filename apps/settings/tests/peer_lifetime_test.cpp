// A test's peers end with the test, however it ends: a test process killed
// with SIGKILL in the middle of its run leaves none of the servers, buses,
// mocks and displays it started behind, a paused one included.

#include <signal.h>
#include <spawn.h>
#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "base/testing/peer_lifetime.hpp"
#include "base/testing/peer_process.hpp"
#include "base/testing/temp_dir.hpp"
#include "bus_fixture.hpp"
#if VESK_TEST_WITH_CUPS
#include "cups_peer.hpp"
#endif
#include "peers/peer_servers.hpp"
#include "peers/test_pki.hpp"
#include "pipewire_peer.hpp"
#include "vesk_ui/testing/real_loop.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Where the held test writes the processes it started, then "ready".
constexpr const char* report_variable = "VESK_PEER_LIFETIME_REPORT";

std::set<pid_t> children_of(pid_t pid)
{
    std::set<pid_t> out;
    std::error_code error;
    for (const auto& task : fs::directory_iterator(fs::path("/proc") / std::to_string(pid) / "task", error)) {
        std::ifstream listed(task.path() / "children");
        for (pid_t child = 0; listed >> child;)
            out.insert(child);
    }
    return out;
}

std::set<pid_t> descendants_of(pid_t pid)
{
    std::set<pid_t> out;
    for (pid_t child : children_of(pid)) {
        out.insert(child);
        out.merge(descendants_of(child));
    }
    return out;
}

std::string name_of(pid_t pid)
{
    std::ifstream comm(fs::path("/proc") / std::to_string(pid) / "comm");
    std::string name;
    std::getline(comm, name);
    return name;
}

// Gone, or a zombie no one reaps yet: it runs no more.
bool ended(pid_t pid)
{
    std::ifstream stat(fs::path("/proc") / std::to_string(pid) / "stat");
    std::string line;
    if (!std::getline(stat, line))
        return true;
    const auto close = line.rfind(')');
    return close == std::string::npos || line.substr(close + 2, 1) == "Z";
}

// Run by the test below in a process of its own, never by CTest: starts one
// of every kind of peer, freezes two of them, says which processes it holds,
// and waits to be killed.
TEST(PeerLifetimeHeld, DISABLED_HoldsItsPeersUntilKilled)
{
    const char* report = std::getenv(report_variable);
    if (report == nullptr)
        GTEST_SKIP() << "run by PeerLifetime.NoPeerOutlivesATestKilledMidRun";
#if VESK_TEST_WITH_CUPS
    cups_testing::CupsPeer cups;
    ASSERT_TRUE(cups.ready());
    cups.pause_scheduler();
#endif
    auto bus = system_backend::testing::MockBus::start();
    ASSERT_TRUE(bus);
    ASSERT_TRUE(bus->start_template("bluez5", "org.bluez"));
    bus->pause("org.bluez");
    auto display = vesk_ui::testing::PrivateDisplay::start(640, 480);
    ASSERT_TRUE(display) << display.error().text;
    pipewire_testing::PipeWirePeer pipewire;
    ASSERT_TRUE(pipewire.ready());
    vesk::testing::TempDir servers;
    peers::TestPki pki(servers.path());
    auto tls = pki.issue("localhost", {.dns_names = {"localhost"}, .ip_addresses = {"127.0.0.1"}});
    ASSERT_TRUE(tls) << tls.error().text;
    auto mail = peers::start_dovecot(servers.path(), *tls, "tester", "secret123");
    ASSERT_TRUE(mail) << mail.error().text;
    auto dav = peers::start_nginx_dav(servers.path(), {*tls}, "tester", "secret123");
    ASSERT_TRUE(dav) << dav.error().text;

    std::ofstream out(report);
    for (pid_t pid : descendants_of(::getpid()))
        out << pid << ' ' << name_of(pid) << '\n';
    out << "ready" << std::endl;
    while (true)
        ::pause();
}

TEST(PeerLifetime, NoPeerOutlivesATestKilledMidRun)
{
    vesk::testing::TempDir dir;
    const auto report = dir.path() / "peers";
    vesk::testing::Process held({fs::read_symlink("/proc/self/exe").string(),
                                 "--gtest_filter=PeerLifetimeHeld.DISABLED_HoldsItsPeersUntilKilled",
                                 "--gtest_also_run_disabled_tests"},
                                {{report_variable, report.string()}}, (dir.path() / "held.log").string());
    ASSERT_TRUE(held.started());
    std::map<pid_t, std::string> peers;
    const bool ready = held.wait_until(
        [&] {
            std::ifstream in(report);
            std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            if (!text.ends_with("ready\n"))
                return false;
            std::istringstream lines(text);
            pid_t pid = 0;
            std::string name;
            while (lines >> pid >> name)
                peers[pid] = name;
            return true;
        },
        120s);
    std::ifstream log(dir.path() / "held.log");
    ASSERT_TRUE(ready) << "the held test never held its peers:\n" << log.rdbuf();
    for (const char* expected : {"dbus-daemon", "Xvfb", "pipewire", "wireplumber", "dovecot", "nginx"
#if VESK_TEST_WITH_CUPS
                                 , "cupsd", "ippeveprinter"
#endif
         }) {
        bool found = false;
        for (const auto& [pid, name] : peers)
            found = found || name == expected;
        EXPECT_TRUE(found) << "the held test started no " << expected;
    }

    const auto status = held.signal_and_wait(SIGKILL, 30s);
    ASSERT_TRUE(status && WIFSIGNALED(*status) && WTERMSIG(*status) == SIGKILL);
    const auto until = std::chrono::steady_clock::now() + 30s;
    std::map<pid_t, std::string> left = peers;
    while (!left.empty() && std::chrono::steady_clock::now() < until) {
        std::erase_if(left, [](const auto& peer) { return ended(peer.first); });
        std::this_thread::sleep_for(20ms);
    }
    for (const auto& [pid, name] : left) {
        ADD_FAILURE() << name << " (" << pid << ") outlived the test that started it";
        ::kill(pid, SIGCONT);
        ::kill(pid, SIGKILL);
    }
}

// Run by the test below in a process of its own: starts a session bus the
// way a fixture does but is "killed" before it registers it, as a time-out
// that ends the test in the middle of its start would leave it.
TEST(PeerLifetimeHeld, DISABLED_IsEndedBeforeItRegistersItsBus)
{
    const char* report = std::getenv(report_variable);
    if (report == nullptr)
        GTEST_SKIP() << "run by PeerLifetime.APeerStartedAsItsTestIsEndedEndsToo";
    // What spawn_peer does before the spawn, then the spawn, and no more.
    ASSERT_NE(vesk_test_peer_starting, nullptr);
    vesk_test_peer_starting();
    const std::string tag = std::string(vesk::testing::peer_tag) + "=" + std::to_string(::getpid());
    std::vector<char*> env;
    for (char** entry = environ; *entry != nullptr; ++entry)
        if (!std::string_view(*entry).starts_with(std::string(vesk::testing::peer_tag) + "="))
            env.push_back(*entry);
    env.push_back(const_cast<char*>(tag.c_str()));
    env.push_back(nullptr);
    const std::string program = vesk::testing::host_tool_or_name("dbus-daemon");
    std::vector<std::string> args{program, "--session", "--nofork", "--nopidfile"};
    std::vector<char*> argv;
    for (auto& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawnattr_t attributes;
    ::posix_spawnattr_init(&attributes);
    ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    ::posix_spawnattr_setpgroup(&attributes, 0);
    pid_t bus = -1;
    const int failed = ::posix_spawn(&bus, program.c_str(), nullptr, &attributes, argv.data(), env.data());
    ::posix_spawnattr_destroy(&attributes);
    ASSERT_EQ(failed, 0) << "dbus-daemon could not be started";
    std::ofstream(report) << bus << " dbus-daemon\nready" << std::endl;
    while (true)
        ::pause();
}

// A time-out ends a test's whole process group: a peer the test was still
// starting then (spawned, not yet registered) ends with it all the same.
TEST(PeerLifetime, APeerStartedAsItsTestIsEndedEndsToo)
{
    vesk::testing::TempDir dir;
    const auto report = dir.path() / "peers";
    vesk::testing::Process held({fs::read_symlink("/proc/self/exe").string(),
                                 "--gtest_filter=PeerLifetimeHeld.DISABLED_IsEndedBeforeItRegistersItsBus",
                                 "--gtest_also_run_disabled_tests"},
                                {{report_variable, report.string()}}, (dir.path() / "held.log").string());
    ASSERT_TRUE(held.started());
    pid_t bus = 0;
    const bool ready = held.wait_until(
        [&] {
            std::ifstream in(report);
            std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            if (!text.ends_with("ready\n"))
                return false;
            bus = std::atoi(text.c_str());
            return true;
        },
        60s);
    std::ifstream log(dir.path() / "held.log");
    ASSERT_TRUE(ready && bus > 0) << "the held test never started its bus:\n" << log.rdbuf();
    ASSERT_FALSE(ended(bus));

    const auto status = held.signal_and_wait(SIGKILL, 30s);
    ASSERT_TRUE(status && WIFSIGNALED(*status) && WTERMSIG(*status) == SIGKILL);
    const auto until = std::chrono::steady_clock::now() + 30s;
    while (!ended(bus) && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(20ms);
    if (!ended(bus)) {
        ADD_FAILURE() << "the bus (" << bus << ") outlived the test that was starting it";
        ::kill(bus, SIGKILL);
    }
}

} // namespace
