// The program on the real machine's services, quit as the desktop quits it
// (SIGTERM) after it paired a device over its action socket. The pairing
// agent goes with the program, which never waits on BlueZ for that, also
// when BlueZ no longer answers. Every program it started and that is still
// stuck ends with it, however it ends.

#include <sys/wait.h>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "socket_client.hpp"
#include "base/testing/peer_process.hpp"
#include "base/testing/temp_dir.hpp"
#include "bus_fixture.hpp"

namespace settings {
namespace {

namespace fs = std::filesystem;
using Client = testing::SocketClient;
constexpr auto patience = testing::SocketClient::patience;

constexpr const char* bluez_name = "org.bluez";
constexpr const char* headset_resource = "settings.bluetooth-device:/org/bluez/hci0/dev_11_22_33_44_55_66";

std::string log_text(const fs::path& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string ending(int status)
{
    if (WIFEXITED(status))
        return "exit " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status))
        return "signal " + std::to_string(WTERMSIG(status));
    return "status " + std::to_string(status);
}

// The launcher ends a program that is still running 1.5 s after the signal
// with 143, and a debug build a blocking call on the interface thread with
// 134: a plain 0 says the quit waited for nothing.
TEST(SystemMachineQuit, QuittingAfterAPairingEndsAtOnceAlsoWithBlueZStuck)
{
    for (bool stuck : {false, true}) {
        SCOPED_TRACE(stuck ? "BlueZ stuck after the pairing" : "BlueZ answering");
        vesk::testing::TempDir temp;
        const fs::path root = temp.path();
        // No program of the host's answers for this machine: the program
        // finds every tool missing.
        fs::create_directories(root / "no-tools");
        std::map<std::string, std::string> env{
            {"VESK_MACHINE", "system"}, {"VESK_UI_HEADLESS", "1"}, {"PATH", (root / "no-tools").string()}};
        for (const auto& [folder, variable] : std::map<std::string, std::string>{{"home", "HOME"},
                                                                                 {"config", "XDG_CONFIG_HOME"},
                                                                                 {"state", "XDG_STATE_HOME"},
                                                                                 {"data", "XDG_DATA_HOME"},
                                                                                 {"cache", "XDG_CACHE_HOME"},
                                                                                 {"runtime", "XDG_RUNTIME_DIR"}}) {
            fs::create_directories(root / folder);
            env[variable] = (root / folder).string();
        }
        fs::permissions(root / "runtime", fs::perms::owner_all, fs::perm_options::replace);
        auto bus = system_backend::testing::MockBus::start();
        ASSERT_TRUE(bus);
        ASSERT_TRUE(bus->start_template("bluez5", bluez_name));
        bus->call(bluez_name, "/", "org.bluez.Mock", "AddAdapter", std::string("hci0"), std::string("vesk"));
        bus->call(bluez_name, "/", "org.bluez.Mock", "AddDevice", std::string("hci0"), std::string("11:22:33:44:55:66"),
                  std::string("Headset"));

        const fs::path log = root / "settings.log";
        const fs::path socket = root / "runtime" / "vesk" / "actions" / "so.vesk.settings.sock";
        vesk::testing::Process program({VESK_SETTINGS_PROGRAM}, env, log.string());
        ASSERT_TRUE(program.wait_until([&] { return Client(socket).connected(); }, patience)) << log_text(log);
        Client client(socket);
        auto paired = client.run(headset_resource, "pair");
        EXPECT_EQ(paired.value("outcome", ""), "completed") << paired.dump();
        // The page reads the devices again after a pairing; a refresh comes
        // after that read, so once it is done no read of BlueZ is out.
        auto refreshed = client.run("settings.section:bluetooth", "refresh");
        EXPECT_EQ(refreshed.value("outcome", ""), "completed") << refreshed.dump();
        if (stuck)
            bus->pause(bluez_name);

        auto status = program.signal_and_wait(SIGTERM, patience);
        ASSERT_TRUE(status) << "the program did not end";
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << ending(*status) << "\n" << log_text(log);
        if (stuck)
            bus->resume(bluez_name);
    }
}


// The pids the stand-ins wrote, one a line.
std::vector<pid_t> started_pids(const fs::path& file)
{
    std::vector<pid_t> pids;
    std::ifstream in(file);
    for (long pid = 0; in >> pid;)
        pids.push_back(static_cast<pid_t>(pid));
    return pids;
}

// Gone, or a zombie left for whoever adopted it.
bool ended(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line))
        return true;
    const auto close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z';
}

// Sound and Printers start the audio tools and the scanner probe: each
// stand-in stops itself at once, as a tool stuck on a service that does not
// answer. Settings is ended while they are stopped; none is left.
TEST(SystemMachineQuit, EveryProgramStartedEndsWithTheProgramHoweverItEnds)
{
    for (const int signal : {SIGTERM, SIGKILL}) {
        SCOPED_TRACE(signal == SIGTERM ? "quit by SIGTERM" : "killed");
        vesk::testing::TempDir temp;
        const fs::path root = temp.path();
        const fs::path tools = root / "tools";
        const fs::path pids = root / "started";
        fs::create_directories(tools);
        for (const char* name : {"wpctl", "pw-dump", "pw-metadata", "scanimage"}) {
            const fs::path tool = tools / name;
            // Woken when left behind (an orphaned group that is stopped is
            // sent SIGHUP and SIGCONT), it stays on as a stuck tool would.
            std::ofstream(tool) << "#!/bin/sh\ntrap '' HUP\necho $$ >>'" << pids.string()
                                << "'\nkill -STOP $$\nexec sleep 600\n";
            fs::permissions(tool, fs::perms::owner_all);
        }
        std::map<std::string, std::string> env{
            {"VESK_MACHINE", "system"}, {"VESK_UI_HEADLESS", "1"}, {"PATH", tools.string() + ":/usr/bin:/bin"}};
        for (const auto& [folder, variable] : std::map<std::string, std::string>{{"home", "HOME"},
                                                                                 {"config", "XDG_CONFIG_HOME"},
                                                                                 {"state", "XDG_STATE_HOME"},
                                                                                 {"data", "XDG_DATA_HOME"},
                                                                                 {"cache", "XDG_CACHE_HOME"},
                                                                                 {"runtime", "XDG_RUNTIME_DIR"}}) {
            fs::create_directories(root / folder);
            env[variable] = (root / folder).string();
        }
        fs::permissions(root / "runtime", fs::perms::owner_all, fs::perm_options::replace);
        auto bus = system_backend::testing::MockBus::start();
        ASSERT_TRUE(bus);

        const fs::path log = root / "settings.log";
        const fs::path socket = root / "runtime" / "vesk" / "actions" / "so.vesk.settings.sock";
        vesk::testing::Process program({VESK_SETTINGS_PROGRAM}, env, log.string());
        ASSERT_TRUE(program.wait_until([&] { return Client(socket).connected(); }, patience)) << log_text(log);
        Client client(socket);
        for (const char* section : {"settings.section:sound", "settings.section:printers"}) {
            auto opened = client.ask(Client::Json{
                {"op", "start"}, {"resource", section}, {"action", "open"}, {"args", Client::Json::object()}});
            EXPECT_EQ(opened.value("ok", false), true) << opened.dump();
        }
        ASSERT_TRUE(program.wait_until([&] { return !started_pids(pids).empty(); }, patience)) << log_text(log);

        // Each one's end is waited for on its process descriptor.
        const auto left = started_pids(pids);
        std::vector<pollfd> watched;
        for (pid_t pid : left)
            if (const int fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0U)); fd >= 0)
                watched.push_back({fd, POLLIN, 0});
        (void)program.signal_and_wait(signal, patience);
        for (auto& one : watched) {
            (void)::poll(&one, 1, static_cast<int>(std::chrono::milliseconds(patience).count()));
            ::close(one.fd);
        }
        for (pid_t pid : left) {
            EXPECT_TRUE(ended(pid)) << "pid " << pid << " outlived Settings";
            if (!ended(pid))
                (void)::kill(pid, SIGKILL);
        }
    }
}

} // namespace
} // namespace settings
