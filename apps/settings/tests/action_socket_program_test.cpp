// The application as the desktop reaches it: the program runs without a
// window on a simulated machine of the test's own and is asked over its
// action socket, by a plain client and by vesk-action.

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "base/testing/peer_process.hpp"
#include "base/testing/temp_dir.hpp"
#include "sim/machine.hpp"
#include "socket_client.hpp"

namespace {

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;
using Clock = std::chrono::steady_clock;

constexpr auto patience = settings::testing::SocketClient::patience;

using Client = settings::testing::SocketClient;

struct Finished {
    int status = -1;
    std::string out;
    std::string err;
};

std::string read_file(const fs::path& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class SettingsOverItsSocket : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* folder : {"home", "config", "state", "data", "cache", "runtime"})
            fs::create_directories(root / folder);
        fs::permissions(root / "runtime", fs::perms::owner_all, fs::perm_options::replace);
        // The seed machine, with firmware steps that take far longer than
        // any test: an installation stays under way until the program ends.
        json state = json::parse(sim::Machine::seed_text());
        state["sim_delays_ms"] = {{"firmware_step", 600000}};
        std::ofstream(root / "machine.json") << state.dump(2);
        env = {{"HOME", (root / "home").string()},
               {"XDG_CONFIG_HOME", (root / "config").string()},
               {"XDG_STATE_HOME", (root / "state").string()},
               {"XDG_DATA_HOME", (root / "data").string()},
               {"XDG_CACHE_HOME", (root / "cache").string()},
               {"XDG_RUNTIME_DIR", (root / "runtime").string()},
               {"VESK_SIM_STATE", (root / "machine.json").string()},
               {"VESK_UI_HEADLESS", "1"}};
        program = vesk::testing::Process({VESK_SETTINGS_PROGRAM}, env, (root / "settings.log").string());
        ASSERT_TRUE(program.started());
        ASSERT_TRUE(program.wait_until([&] { return Client(socket_path()).connected(); }, patience))
            << read_file(root / "settings.log");
    }

    fs::path socket_path() const { return root / "runtime" / "vesk" / "actions" / "so.vesk.settings.sock"; }

    Finished vesk_action(const std::vector<std::string>& words)
    {
        std::vector<std::string> argv = {VESK_ACTION_PROGRAM};
        argv.insert(argv.end(), words.begin(), words.end());
        std::vector<char*> args;
        for (auto& word : argv)
            args.push_back(word.data());
        args.push_back(nullptr);
        std::vector<std::string> vars;
        for (char** entry = environ; *entry != nullptr; ++entry)
            if (!std::string_view(*entry).starts_with("XDG_RUNTIME_DIR="))
                vars.emplace_back(*entry);
        vars.push_back("XDG_RUNTIME_DIR=" + (root / "runtime").string());
        std::vector<char*> envp;
        for (auto& var : vars)
            envp.push_back(var.data());
        envp.push_back(nullptr);
        const fs::path out = root / "tool.out";
        const fs::path err = root / "tool.err";
        posix_spawn_file_actions_t actions;
        ::posix_spawn_file_actions_init(&actions);
        ::posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        pid_t pid = -1;
        Finished finished;
        if (::posix_spawn(&pid, args[0], &actions, nullptr, args.data(), envp.data()) == 0) {
            int status = 0;
            ::waitpid(pid, &status, 0);
            finished.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        ::posix_spawn_file_actions_destroy(&actions);
        finished.out = read_file(out);
        finished.err = read_file(err);
        return finished;
    }

    vesk::testing::TempDir temp;
    fs::path root = temp.path();
    std::map<std::string, std::string> env;
    vesk::testing::Process program;
};

json start_sticky_keys(bool on)
{
    return {{"op", "start"},
            {"resource", "settings.section:accessibility"},
            {"action", "sticky-keys"},
            {"args", {{"value", on}}}};
}

// Forty preference changes started by one caller before it polls any:
// every one is stored in turn and answered with its outcome. A handle whose outcome was collected, and one
// that was never issued, are answered with an error, never "none".
TEST_F(SettingsOverItsSocket, FortyOperationsStartedWithoutPollingAreEachAnswered)
{
    Client client(socket_path());
    ASSERT_TRUE(client.connected());
    std::vector<json> starts;
    for (int i = 0; i < 40; ++i)
        starts.push_back(start_sticky_keys(i % 2 == 0));
    auto started = client.ask(starts);
    ASSERT_EQ(started.size(), 40u);
    std::vector<std::string> handles;
    for (const auto& reply : started) {
        ASSERT_EQ(reply.value("outcome", ""), "started") << reply.dump();
        handles.push_back(reply.value("handle", ""));
    }
    for (const auto& handle : handles) {
        json reply;
        const auto deadline = Clock::now() + patience;
        do
            reply = client.ask(json{{"op", "poll"}, {"handle", handle}});
        while (reply.value("outcome", "") == "none" && Clock::now() < deadline);
        EXPECT_EQ(reply.value("outcome", ""), "completed") << reply.dump();
        EXPECT_EQ(reply.value("ok", false), true);
    }
    for (const std::string& handle : {handles.front(), std::string("0000000000000000000000000000002a")}) {
        auto reply = client.ask(json{{"op", "poll"}, {"handle", handle}});
        EXPECT_EQ(reply.value("ok", true), false) << reply.dump();
        EXPECT_EQ(reply.value("outcome", ""), "unknown") << reply.dump();
        EXPECT_THAT(reply.value("error", ""), ::testing::HasSubstr("no operation is known under this handle"));
    }
}

// vesk-action's own time-out ends its wait, not the operation. An operation
// that has its outcome by the first poll (opening a page) is answered with
// it; one still under way is said to be started with its outcome not yet
// known.
TEST_F(SettingsOverItsSocket, ATinyTimeOutSaysWhatIsKnown)
{
    auto at_once = vesk_action({"--timeout", "0.001", "start", "settings.section:time_date", "open"});
    EXPECT_EQ(at_once.status, 0) << at_once.err;
    EXPECT_THAT(at_once.out, ::testing::HasSubstr(R"("outcome": "completed")"));

    auto under_way = vesk_action({"--timeout", "0.001", "start", "settings.section:updates", "install-firmware"});
    EXPECT_EQ(under_way.status, 3) << under_way.out << under_way.err;
    EXPECT_THAT(under_way.err, ::testing::HasSubstr("the operation was started; its outcome is not yet known"));
    EXPECT_THAT(under_way.err, ::testing::Not(::testing::HasSubstr("did not answer in time")));
}

} // namespace
