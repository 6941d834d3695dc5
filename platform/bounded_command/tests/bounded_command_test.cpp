#include "vesk_test_source_dir.hpp"
#include "bounded_command/bounded_command.hpp"
#include "bounded_command/watched_command.hpp"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <unistd.h>

#include "base/testing/scoped_env.hpp"
#include "base/testing/temp_dir.hpp"
#include "base/testing/host_tools.hpp"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using bounded_command::Output;
using bounded_command::PreparedCommand;
using Clock = std::chrono::steady_clock;

namespace {

constexpr std::size_t cap = bounded_command::default_output_cap;

// A killed process whose parent is gone may linger as a zombie under an
// init that does not reap; it runs no more, so it counts as ended.
bool process_ended(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!stat || !std::getline(stat, line))
        return true;
    auto name_end = line.rfind(')');
    return name_end != std::string::npos && name_end + 2 < line.size() && line[name_end + 2] == 'Z';
}

bool ends_within(pid_t pid, std::chrono::milliseconds within)
{
    auto until = Clock::now() + within;
    while (!process_ended(pid)) {
        if (Clock::now() > until)
            return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

bool pid_exists(pid_t pid) { return fs::exists("/proc/" + std::to_string(pid)); }

std::chrono::milliseconds since(Clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
}

class BoundedCommandTest : public ::testing::Test {
protected:

    // The pid a shell wrote before its limit ended it, or 0. A busy machine
    // can let the limit end the shell before it started its child; then there
    // is no grandchild to look at and the case is tried with a longer limit.
    static pid_t pid_written(const fs::path& file)
    {
        std::ifstream in(file);
        pid_t pid = 0;
        return in >> pid && pid > 0 ? pid : 0;
    }

    // Waits for the shell in a test to write the pid it is asked for.
    pid_t read_pid(const fs::path& file)
    {
        auto until = Clock::now() + 10s;
        while (Clock::now() < until) {
            if (pid_t pid = pid_written(file))
                return pid;
            std::this_thread::sleep_for(5ms);
        }
        ADD_FAILURE() << "no pid written to " << file;
        return 0;
    }

    // Polls without pause until the command settles, as a frame loop would.
    vesk::Result<Output> poll_until_settled(bounded_command::AsyncCommand& command,
                                            std::chrono::milliseconds budget = 5s)
    {
        auto until = Clock::now() + budget;
        while (Clock::now() < until) {
            auto start = Clock::now();
            auto answer = command.try_wait();
            // Blocking until the limit would show as seconds, not as a busy machine's stall.
            EXPECT_LT(since(start), 2s) << "try_wait blocked";
            if (!answer)
                return std::unexpected(answer.error());
            if (*answer)
                return **answer;
            std::this_thread::sleep_for(5ms);
        }
        return vesk::fail("still running after " + std::to_string(budget.count()) + " ms");
    }

    // The runner itself is under test, and these plain tools of the host
    // are what it runs; they touch nothing outside the test's folder.
    vesk::testing::ScopedEnv host_programs_{vesk::testing::test_host_programs_variable,
                                           "sh:cat:true:false:printf:sleep:yes:vesk-fake-args"};
    vesk::testing::TempDir temp_;
    fs::path dir = temp_.path();
};

struct CaptureCase {
    std::string program;
    std::vector<std::string> args;
    std::string out;
    std::string err;
    int status;
};

TEST_F(BoundedCommandTest, CapturesBothStreamsAndTheExitStatus)
{
    const CaptureCase cases[] = {
        {"/bin/sh", {"-c", "printf out; printf err >&2; exit 3"}, "out", "err", 3},
        {"true", {}, "", "", 0},
        {"false", {}, "", "", 1},
        // Each argument arrives as it stands: nothing is split, expanded or quoted.
        {"printf", {"%s|%s|%s", "a b", "$HOME;`id`", ""}, "a b|$HOME;`id`|", "", 0},
        // Ended by a signal of its own making: shown as a shell would show it.
        {"/bin/sh", {"-c", "kill -KILL $$"}, "", "", 128 + 9},
    };
    for (const auto& c : cases) {
        auto result = bounded_command::run(c.program, c.args, std::nullopt, cap, 5);
        ASSERT_TRUE(result) << c.program << ": " << result.error().text;
        EXPECT_EQ(result->stdout_bytes, c.out) << c.program;
        EXPECT_EQ(result->stderr_bytes, c.err) << c.program;
        EXPECT_EQ(result->exit_status, c.status) << c.program;
    }
}

TEST_F(BoundedCommandTest, StandardInputIsTheGivenBytesOrEmpty)
{
    auto fed = bounded_command::run("cat", {}, std::string("line one\nline two\n"), cap, 5);
    ASSERT_TRUE(fed) << fed.error().text;
    EXPECT_EQ(fed->stdout_bytes, "line one\nline two\n");

    // With none given, a reader sees end of file at once instead of waiting.
    auto start = Clock::now();
    auto empty = bounded_command::run("cat", {}, std::nullopt, cap, 5);
    ASSERT_TRUE(empty) << empty.error().text;
    EXPECT_EQ(empty->stdout_bytes, "");
    // A reader left waiting would only end at the 5 s limit.
    EXPECT_LT(since(start), 4s);
}

// Started with standard input closed (as a desktop may start a program),
// this process hands its next descriptors out from 0: the command still
// gets exactly the bytes given, or nothing.
TEST_F(BoundedCommandTest, StandardInputHoldsWhenThisProcessHasNone)
{
    const int saved = ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 10);
    ASSERT_GE(saved, 0);
    ::close(STDIN_FILENO);
    auto fed = bounded_command::run("cat", {}, std::string("secret hash\n"), cap, 5);
    auto empty = bounded_command::run("cat", {}, std::nullopt, cap, 5);
    ::dup2(saved, STDIN_FILENO);
    ::close(saved);
    ASSERT_TRUE(fed) << fed.error().text;
    EXPECT_EQ(fed->stdout_bytes, "secret hash\n");
    ASSERT_TRUE(empty) << empty.error().text;
    EXPECT_EQ(empty->stdout_bytes, "");
}

TEST_F(BoundedCommandTest, FindsABareNameOnPath)
{
    const char* old = std::getenv("PATH");
    std::string saved = old ? old : "";
    // A stand-in runs from the test's own folder, never from the checkout.
    fs::copy_file(fs::path(vesk_test_source_dir()) / "tests/fakes/vesk-fake-args", dir / "vesk-fake-args");
    ::setenv("PATH", (":" + dir.string() + ":/usr/bin:/bin").c_str(), 1);
    auto result = bounded_command::run("vesk-fake-args", {"one", "two words"}, std::nullopt, cap, 5);
    ::setenv("PATH", saved.c_str(), 1);

    ASSERT_TRUE(result) << result.error().text;
    EXPECT_EQ(result->stdout_bytes, "[one][two words]");
}

TEST_F(BoundedCommandTest, AMissingProgramIsAClearErrorAndNothingRuns)
{
    fs::path not_executable = dir / "plain-file";
    std::ofstream(not_executable) << "#!/bin/sh\ntouch " << (dir / "ran").string() << "\n";
    const std::pair<std::string, std::string> cases[] = {
        {"vesk-no-such-program", "program not found: vesk-no-such-program"},
        {"/nonexistent/folder/tool", "program not found: /nonexistent/folder/tool"},
        {dir.string(), "program not found: " + dir.string()},
        {not_executable.string(), "program not found: " + not_executable.string()},
        {"", "program not found: (empty name)"},
    };
    for (const auto& [program, text] : cases) {
        auto ran = bounded_command::run(program, {}, std::nullopt, cap, 5);
        ASSERT_FALSE(ran) << program;
        EXPECT_EQ(ran.error().text, text);

        auto spawned = bounded_command::spawn_prepared(PreparedCommand{program, {}}, std::nullopt, cap, 5);
        ASSERT_FALSE(spawned) << program;
        EXPECT_EQ(spawned.error().text, text);
    }
    EXPECT_FALSE(fs::exists(dir / "ran"));
}

TEST_F(BoundedCommandTest, AnArgumentWithANulByteIsRefused)
{
    auto result = bounded_command::run("true", {std::string("a\0b", 3)}, std::nullopt, cap, 5);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().text, "cannot run true: an argument contains a NUL byte");
}

TEST_F(BoundedCommandTest, NoDescriptorOfOursLeaksIntoTheCommand)
{
    int inherited = ::open("/dev/null", O_RDONLY); // deliberately without O_CLOEXEC
    ASSERT_GE(inherited, 3);
    std::string probe = "test -e /proc/$$/fd/" + std::to_string(inherited) + " && echo leaked; true";
    auto result = bounded_command::run("/bin/sh", {"-c", probe}, std::nullopt, cap, 5);
    ::close(inherited);
    ASSERT_TRUE(result) << result.error().text;
    EXPECT_EQ(result->stdout_bytes, "");
}

struct TimeoutCase {
    const char* name;
    const char* script; // must write its background child's pid to $1
};

TEST_F(BoundedCommandTest, ACommandPastItsLimitIsEndedWithItsGrandchildren)
{
    const TimeoutCase cases[] = {
        {"plain", "sleep 30 & echo $! > \"$1\"; wait"},
        // A grandchild that ignores SIGTERM outlives its parent's end but
        // not the SIGKILL that follows.
        {"ignores SIGTERM", "(trap '' TERM; exec sleep 30) & echo $! > \"$1\"; wait"},
    };
    // Limits not in whole seconds, so each is named in milliseconds.
    const std::chrono::milliseconds limits[] = {300ms, 2500ms, 10500ms};
    for (const auto& c : cases) {
        fs::path pidfile = dir / (std::string(c.name) + ".pid");
        pid_t grandchild = 0;
        for (auto limit : limits) {
            fs::remove(pidfile);
            auto start = Clock::now();
            auto result =
                bounded_command::run("/bin/sh", {"-c", c.script, "sh", pidfile.string()}, std::nullopt, cap, limit);
            auto took = since(start);

            ASSERT_FALSE(result) << c.name;
            EXPECT_EQ(result.error().text,
                      "/bin/sh did not finish within " + std::to_string(limit.count()) + " milliseconds")
                << c.name;
            EXPECT_GE(took, limit) << c.name;
            // Ended by the limit, not by the children's own 30 s, however busy the machine.
            EXPECT_LT(took, limit + 15s) << c.name;
            grandchild = pid_written(pidfile);
            if (grandchild != 0)
                break;
        }
        ASSERT_NE(grandchild, 0) << c.name << ": the shell never started its child";
        EXPECT_TRUE(ends_within(grandchild, 10s)) << c.name << ": grandchild " << grandchild << " survived";
    }
}

TEST_F(BoundedCommandTest, ALimitInWholeSecondsIsNamedSo)
{
    auto result = bounded_command::run("sleep", {"30"}, std::nullopt, cap, std::uint64_t{0});
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().text, "sleep did not finish within 0 seconds");
}

TEST_F(BoundedCommandTest, OutputBeyondTheCapIsCutAndReported)
{
    struct Case {
        std::string script;
        std::optional<std::string> error;
        std::size_t out_size;
    };
    const Case cases[] = {
        {"head -c 1000 /dev/zero", std::nullopt, 1000},
        {"head -c 1001 /dev/zero", "/bin/sh wrote more than 1000 bytes to standard output", 0},
        {"head -c 5000 /dev/zero >&2", "/bin/sh wrote more than 1000 bytes to standard error", 0},
    };
    for (const auto& c : cases) {
        auto result = bounded_command::run("/bin/sh", {"-c", c.script}, std::nullopt, 1000, 5);
        if (c.error) {
            ASSERT_FALSE(result) << c.script;
            EXPECT_EQ(result.error().text, *c.error);
        } else {
            ASSERT_TRUE(result) << c.script << ": " << result.error().text;
            EXPECT_EQ(result->stdout_bytes.size(), c.out_size);
        }
    }
}

TEST_F(BoundedCommandTest, ACommandThatFloodsItsOutputIsEndedAtTheCapNotAtTheLimit)
{
    auto start = Clock::now();
    auto result = bounded_command::run("yes", {}, std::nullopt, 4096, 20);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().text, "yes wrote more than 4096 bytes to standard output");
    EXPECT_LT(since(start), 15s) << "ended at the 20 s limit instead of the cap";
}

TEST_F(BoundedCommandTest, ChattyCommandsDoNotStallOnFullPipes)
{
    // Far more than a pipe holds, on both streams at once.
    const std::string script = "head -c 300000 /dev/zero; head -c 300000 /dev/zero >&2; exit 7";
    auto ran = bounded_command::run("/bin/sh", {"-c", script}, std::nullopt, cap, 5);
    ASSERT_TRUE(ran) << ran.error().text;
    EXPECT_EQ(ran->stdout_bytes.size(), 300000u);
    EXPECT_EQ(ran->stderr_bytes.size(), 300000u);
    EXPECT_EQ(ran->exit_status, 7);

    auto command = bounded_command::spawn_prepared(PreparedCommand{"/bin/sh", {"-c", script}}, std::nullopt, cap, 5);
    ASSERT_TRUE(command) << command.error().text;
    auto polled = poll_until_settled(*command);
    ASSERT_TRUE(polled) << polled.error().text;
    EXPECT_EQ(polled->stdout_bytes.size(), 300000u);
    EXPECT_EQ(polled->stderr_bytes.size(), 300000u);
    EXPECT_EQ(polled->exit_status, 7);
}

TEST_F(BoundedCommandTest, TryWaitNeverBlocksAndRepeatsTheFinalAnswer)
{
    auto command = bounded_command::spawn_prepared(
        PreparedCommand{"/bin/sh", {"-c", "read line; printf 'got %s' \"$line\"; exit 4"}}, std::string("go\n"),
        cap, 5);
    ASSERT_TRUE(command) << command.error().text;
    auto result = poll_until_settled(*command);
    ASSERT_TRUE(result) << result.error().text;
    EXPECT_EQ(result->stdout_bytes, "got go");
    EXPECT_EQ(result->exit_status, 4);

    auto again = command->try_wait();
    ASSERT_TRUE(again && *again);
    EXPECT_EQ((*again)->stdout_bytes, "got go");
}

TEST_F(BoundedCommandTest, TryWaitEndsACommandPastItsLimit)
{
    fs::path pidfile = dir / "grandchild.pid";
    const std::chrono::milliseconds limits[] = {200ms, 2500ms, 10500ms};
    pid_t grandchild = 0;
    for (auto limit : limits) {
        fs::remove(pidfile);
        auto command = bounded_command::spawn_prepared(
            PreparedCommand{"/bin/sh", {"-c", "sleep 30 & echo $! > \"$1\"; wait", "sh", pidfile.string()}},
            std::nullopt, cap, limit);
        ASSERT_TRUE(command) << command.error().text;

        auto start = Clock::now();
        // A blocking call would have waited for the limit and answered with its error.
        auto first = command->try_wait();
        // Still running, or already past its limit on a busy machine; never a success.
        EXPECT_TRUE(!first || !first->has_value());

        auto result = poll_until_settled(*command, limit + 5s);
        ASSERT_FALSE(result);
        const std::string limit_text = "/bin/sh did not finish within " + std::to_string(limit.count()) + " milliseconds";
        EXPECT_EQ(result.error().text, limit_text);
        EXPECT_LT(since(start), limit + 15s);

        auto again = command->try_wait();
        ASSERT_FALSE(again);
        EXPECT_EQ(again.error().text, result.error().text);

        grandchild = pid_written(pidfile);
        if (grandchild != 0)
            break;
    }
    ASSERT_NE(grandchild, 0) << "the shell never started its child";
    EXPECT_TRUE(ends_within(grandchild, 10s));
}

TEST_F(BoundedCommandTest, DroppingARunningCommandEndsAndReapsIt)
{
    fs::path leader_file = dir / "leader.pid";
    fs::path grandchild_file = dir / "grandchild.pid";
    const std::string script = "echo $$ > \"$1\"; sleep 30 & echo $! > \"$2\"; wait";
    pid_t leader = 0;
    pid_t grandchild = 0;
    {
        auto command = bounded_command::spawn_prepared(
            PreparedCommand{"/bin/sh", {"-c", script, "sh", leader_file.string(), grandchild_file.string()}},
            std::nullopt, cap, 30);
        ASSERT_TRUE(command) << command.error().text;
        leader = read_pid(leader_file);
        grandchild = read_pid(grandchild_file);
        ASSERT_TRUE(command->try_wait().value() == std::nullopt);
        ASSERT_TRUE(pid_exists(leader));

        // Moving keeps one owner; the moved-from handle owns nothing.
        bounded_command::AsyncCommand moved = std::move(*command);
        EXPECT_FALSE(command->try_wait());
        EXPECT_TRUE(pid_exists(leader));
    }
    // Reaped, not left a zombie: the leader's pid is gone at once.
    EXPECT_FALSE(pid_exists(leader));
    EXPECT_TRUE(ends_within(grandchild, 10s));
}

// Tells the test when the command's end was announced, and how often.
struct EndSignal {
    std::mutex mutex;
    std::condition_variable told;
    int calls = 0;

    std::function<void()> callback()
    {
        return [this] {
            std::lock_guard lock(mutex);
            ++calls;
            told.notify_all();
        };
    }
    bool wait(std::chrono::milliseconds limit)
    {
        std::unique_lock lock(mutex);
        return told.wait_for(lock, limit, [&] { return calls > 0; });
    }
};

TEST_F(BoundedCommandTest, AWatchedCommandAnnouncesItsAnswerOnceWhenItEnds)
{
    struct Case {
        std::string script;
        std::chrono::milliseconds limit;
        std::string expected; // output, or the error text
        bool fails;
    };
    const Case cases[] = {
        {"read line; printf 'got %s' \"$line\"; exit 3", 10s, "got go", false},
        {"sleep 30", 300ms, "/bin/sh did not finish within 300 milliseconds", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        EndSignal ended;
        auto command = bounded_command::WatchedCommand::start(PreparedCommand{"/bin/sh", {"-c", c.script}},
                                                              std::string("go\n"), cap, c.limit, ended.callback());
        ASSERT_TRUE(command) << command.error().text;
        ASSERT_TRUE(ended.wait(30s));
        auto answer = command->try_take();
        ASSERT_TRUE(answer.has_value());
        if (c.fails) {
            ASSERT_FALSE(*answer);
            EXPECT_EQ(answer->error().text, c.expected);
        } else {
            ASSERT_TRUE(*answer) << answer->error().text;
            EXPECT_EQ((*answer)->stdout_bytes, c.expected);
            EXPECT_EQ((*answer)->exit_status, 3);
        }
        // The answer stays; the announcement was made once.
        EXPECT_TRUE(command->try_take().has_value());
        std::lock_guard lock(ended.mutex);
        EXPECT_EQ(ended.calls, 1);
    }
}

TEST_F(BoundedCommandTest, DroppingAWatchedCommandEndsItWithoutAnAnnouncement)
{
    fs::path leader_file = dir / "leader.pid";
    fs::path grandchild_file = dir / "grandchild.pid";
    const std::string script = "echo $$ > \"$1\"; sleep 30 & echo $! > \"$2\"; wait";
    EndSignal ended;
    pid_t leader = 0;
    pid_t grandchild = 0;
    {
        auto command = bounded_command::WatchedCommand::start(
            PreparedCommand{"/bin/sh", {"-c", script, "sh", leader_file.string(), grandchild_file.string()}},
            std::nullopt, cap, 30s, ended.callback());
        ASSERT_TRUE(command) << command.error().text;
        leader = read_pid(leader_file);
        grandchild = read_pid(grandchild_file);
        EXPECT_FALSE(command->try_take().has_value());
    }
    EXPECT_FALSE(pid_exists(leader));
    EXPECT_TRUE(ends_within(grandchild, 10s));
    std::lock_guard lock(ended.mutex);
    EXPECT_EQ(ended.calls, 0);
}

// Under a test the product runs stand-ins only: a host program in their
// place is refused before it runs, with a sentence that names it, and the
// running test fails; unless the fixture that started its real peer named it.
TEST(BoundedCommandUnderTest, AHostProgramIsRefusedAndFailsTheTest)
{
    vesk::testing::TempDir temp;
    const auto trace = temp.path() / "ran";
    // A link in a temporary folder leads to the host's program all the same.
    const auto linked = temp.path() / "systemctl";
    fs::create_symlink("/usr/bin/touch", linked);
    vesk::testing::ScopedEnv path("PATH", "/usr/bin:/bin");
    struct Case {
        std::string program;
        const char* declared;
        const char* said;
    };
    const Case cases[] = {
        {"touch", nullptr, "missing from base/host_programs.hpp"},
        {"/usr/bin/touch", "wpctl:pw-dump:touched", "missing from base/host_programs.hpp"},
        {"/usr/bin/touch", "wpctl", "missing from base/host_programs.hpp"},
        {linked.string(), nullptr, "a test ran the host's program systemctl (/usr/bin/touch)"},
        {linked.string(), "wpctl:touch", "a test ran the host's program systemctl"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.program);
        vesk::testing::ScopedEnv host_programs(vesk::testing::test_host_programs_variable, c.declared);
        vesk::Result<Output> ran;
        EXPECT_NONFATAL_FAILURE(ran = bounded_command::run(c.program, {trace.string()}, std::nullopt, cap, 5), c.said);
        ASSERT_FALSE(ran);
        EXPECT_NE(ran.error().text.find(c.said), std::string::npos) << ran.error().text;
        vesk::Result<bounded_command::AsyncCommand> started = vesk::fail("not started");
        EXPECT_NONFATAL_FAILURE(
            started = bounded_command::spawn_prepared(PreparedCommand{c.program, {trace.string()}}, std::nullopt, cap, 5),
            c.said);
        EXPECT_FALSE(started);
    }
    EXPECT_FALSE(fs::exists(trace));

    // Named by the test, it runs.
    vesk::testing::ScopedEnv host_programs(vesk::testing::test_host_programs_variable, "wpctl:touch");
    auto ran = bounded_command::run("touch", {trace.string()}, std::nullopt, cap, 5);
    ASSERT_TRUE(ran) << ran.error().text;
    EXPECT_TRUE(fs::exists(trace));
}

TEST(BoundedCommandUnderTest, StandInsFromATemporaryFolderOrTheBuildTreeRun)
{
    vesk::testing::TempDir temp;
    const auto stand_in = temp.path() / "systemctl";
    std::ofstream(stand_in) << "#!/bin/sh\nprintf stand-in\n";
    fs::permissions(stand_in, fs::perms::owner_all);
    vesk::testing::ScopedEnv path("PATH", temp.path().string());
    auto ran = bounded_command::run("systemctl", {}, std::nullopt, cap, 5);
    ASSERT_TRUE(ran) << ran.error().text;
    EXPECT_EQ(ran->stdout_bytes, "stand-in");

    // This test program is one of the build tree's; the test names it, as
    // it is no program of the product's.
    vesk::testing::ScopedEnv host_programs(vesk::testing::test_host_programs_variable, "bounded_command_tests");
    const auto built = fs::read_symlink("/proc/self/exe");
    auto listed = bounded_command::run(built.string(), {"--gtest_list_tests", "--gtest_filter=BoundedCommandUnderTest.*"},
                                       std::nullopt, cap, 30);
    ASSERT_TRUE(listed) << listed.error().text;
    EXPECT_NE(listed->stdout_bytes.find("StandInsFromATemporaryFolderOrTheBuildTreeRun"), std::string::npos);
}

} // namespace
