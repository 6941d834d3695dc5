/*
 * Tests account changes made with the shadow tools when AccountsService is not on the bus, and
 * checks that no tool runs when the service is stuck or the bus is down. Calls go in through
 * services.users, reach a Python script posing as the tools, and come out in two places: a log of
 * calls and the passwd and group files under a temporary root. The tests compare both with what
 * they expect. Each test gets its own folder, bus and services, so uids and call counts start
 * afresh.
 */
#include <chrono>
#include <fstream>
#include <functional>
#include <sstream>

#include <sys/stat.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "base/testing/scoped_env.hpp"
#include "base/testing/temp_dir.hpp"
#include "bus_fixture.hpp"
#include "system_backend/services.hpp"

namespace system_backend {
namespace {

namespace fs = std::filesystem;
using testing::MockBus;

// Stand-ins for the shadow tools: each records its arguments and standard
// input as one JSON line and changes the passwd and group files under the
// test's own system root the way the real tool would.
constexpr const char* fake_tool = R"(#!/usr/bin/python3
import json, os, sys
here = os.path.dirname(os.path.abspath(__file__))
root = os.path.join(here, '..', 'root', 'etc')
tool = os.path.basename(sys.argv[0])
args = sys.argv[1:]
data = sys.stdin.read()
with open(os.path.join(here, 'log'), 'a') as log:
    log.write(json.dumps({'tool': tool, 'args': args, 'stdin': data}) + '\n')
if os.path.exists(os.path.join(here, 'refuse-' + tool)):
    sys.stderr.write(tool + ': the password is too simple\n')
    sys.exit(1)
def lines(name):
    with open(os.path.join(root, name)) as f:
        return f.read().splitlines()
def write(name, rows):
    with open(os.path.join(root, name), 'w') as f:
        f.write(''.join(r + '\n' for r in rows))
if tool == 'useradd':
    name, comment = args[-1], args[args.index('--comment') + 1]
    rows = lines('passwd')
    uid = 1000 + len(rows)
    write('passwd', rows + ['%s:x:%d:%d:%s:/home/%s:/bin/bash' % (name, uid, uid, comment, name)])
elif tool == 'userdel':
    write('passwd', [r for r in lines('passwd') if not r.startswith(args[-1] + ':')])
elif tool == 'gpasswd':
    op, name, group = args
    rows = []
    for r in lines('group'):
        f = r.split(':')
        if f[0] == group:
            members = [m.strip() for m in f[3].split(',') if m.strip()]
            members = members + [name] if op == '--add' else [m for m in members if m != name]
            f[3] = ','.join(members)
        rows.append(':'.join(f))
    write('group', rows)
)";

struct AccountTools : ::testing::Test {
    void SetUp() override
    {
        fs::create_directories(dir.path() / "root/etc");
        fs::create_directories(tools);
        // Two rows to begin with. The script numbers a new account 1000 plus the rows present, so
        // the first one made gets uid 1002.
        write(dir.path() / "root/etc/passwd", "root:x:0:0:root:/root:/bin/bash\n"
                                              "bob:x:1001:1001:Bob:/home/bob:/bin/bash\n");
        // bob is an administrator through both groups, and the spaces around his name in wheel
        // test that members are trimmed before they are compared.
        write(dir.path() / "root/etc/group", "wheel:x:10: bob ,\nsudo:x:27:bob\nusers:x:100:\n");
        write(tools / "fake", fake_tool);
        // The script is run as a program, so it needs the execute bit that a freshly written file
        // lacks.
        fs::permissions(tools / "fake", fs::perms::owner_all);
        // One script plays all four tools: it learns which from the name it was called by, the
        // name of the link.
        for (const char* tool : {"useradd", "userdel", "chpasswd", "gpasswd"})
            fs::create_symlink(tools / "fake", tools / tool);
        bus = MockBus::start();
        ASSERT_TRUE(bus);
        // AccountsService is not on the bus; only the folder of stand-ins is
        // searched, so no real tool can change this machine.
        services = system_services({.account_tool_path = tools.string()});
    }
    // The stream is a temporary, closed at the end of the statement, so the text is in the file
    // before the next step runs a tool. An existing file is replaced.
    static void write(const fs::path& path, const std::string& text) { std::ofstream(path) << text; }
    static std::string read(const fs::path& path)
    {
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // The calls in the order they ran, one per line of the log. Without a log file the list is
    // empty, which is how the tests show that no tool ran.
    std::vector<nlohmann::json> calls() const
    {
        std::vector<nlohmann::json> out;
        std::ifstream in(tools / "log");
        for (std::string line; std::getline(in, line);)
            out.push_back(nlohmann::json::parse(line));
        return out;
    }
    std::string passwd() const { return read(dir.path() / "root/etc/passwd"); }

    // The order of these members matters: tools and root are built from dir, and services,
    // declared last, is destroyed before the bus it talks to.
    vesk::testing::TempDir dir;
    fs::path tools = dir.path() / "tools";
    // Set before SetUp creates the services, so they find the passwd and group files in the test's
    // folder and not the machine's own.
    vesk::testing::ScopedEnv root{"VESK_SYSTEM_ROOT", (dir.path() / "root").string()};
    std::unique_ptr<MockBus> bus;
    os_actions::Services services;
};

TEST_F(AccountTools, AnAccountIsMadeWithItsHashedPasswordOnStandardInput)
{
    ASSERT_TRUE(services.users->create_user_with_password("ada", "Ada L", false, vesk::SecretString("correct horse")));
    auto log = calls();
    // Exactly two calls, the account first: a password can be set only for a user who is already
    // there.
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0]["tool"], "useradd");
    // The "--" ends the options, so whatever follows is taken as a name.
    EXPECT_EQ(log[0]["args"], nlohmann::json({"--create-home", "--comment", "Ada L", "--", "ada"}));
    EXPECT_EQ(log[1]["tool"], "chpasswd");
    EXPECT_EQ(log[1]["args"], nlohmann::json({"--encrypted"}));
    auto input = log[1]["stdin"].get<std::string>();
    EXPECT_TRUE(input.starts_with("ada:$")) << "a crypt(3) hash, not the clear text";
    EXPECT_TRUE(input.ends_with("\n"));
    // Searches the whole record, arguments and standard input alike, for the clear password.
    for (const auto& call : log)
        EXPECT_EQ(call.dump().find("correct horse"), std::string::npos) << call.dump();
    // Two rows were there before, so the uid is 1000 + 2 = 1002.
    EXPECT_NE(passwd().find("ada:x:1002:1002:Ada L:/home/ada:"), std::string::npos);
    EXPECT_EQ(services.users->create_user("ada", "Again", false).error().text, "A user named ada already exists");
    // The second attempt was refused from the passwd file alone; no further tool ran.
    EXPECT_EQ(calls().size(), 2u);
}

// Follows group membership through a series of role changes, of which only those that alter
// something may call gpasswd.
TEST_F(AccountTools, RolesFollowTheAdministratorsGroupsAndAValueInForceCallsNothing)
{
    ASSERT_TRUE(services.users->create_user("ada", "", false));
    ASSERT_TRUE(services.users->set_role("ada", true));
    ASSERT_TRUE(services.users->set_role("ada", true));
    // bob is in both groups, once with spaces around his name.
    ASSERT_TRUE(services.users->set_role("bob", true));
    ASSERT_TRUE(services.users->set_role("bob", false));
    auto log = calls();
    // Six requests, four calls: useradd, one addition for ada and two removals for bob. Repeating
    // ada's role and confirming bob's add nothing.
    ASSERT_EQ(log.size(), 4u);
    // wheel comes first in the file, yet sudo is the group chosen.
    EXPECT_EQ(log[1]["args"], nlohmann::json({"--add", "ada", "sudo"}));
    // Taking the role away must clear both groups, since membership in either one makes bob an
    // administrator. That is one call for each group.
    EXPECT_EQ(log[2]["args"], nlohmann::json({"--delete", "bob", "sudo"}));
    EXPECT_EQ(log[3]["args"], nlohmann::json({"--delete", "bob", "wheel"}));
    // sudo went from "bob" to "bob,ada" to "ada"; wheel held only bob and is now empty.
    EXPECT_EQ(read(dir.path() / "root/etc/group"), "wheel:x:10:\nsudo:x:27:ada\nusers:x:100:\n");

    // With neither group in the file there is nothing to add bob to, and the change must fail with
    // a sentence.
    write(dir.path() / "root/etc/group", "users:x:100:\n");
    EXPECT_EQ(services.users->set_role("bob", true).error().text,
              "This system has no administrators' group (sudo or wheel)");
}

TEST_F(AccountTools, RemovalChecksTheUidAndKeepsOrRemovesTheFiles)
{
    // The uid given must match the one in passwd, so a request made for an earlier holder of the
    // name is refused.
    EXPECT_EQ(services.users->delete_user("bob", 1002, false).error().text, "The user bob now has the uid 1001, not 1002");
    EXPECT_EQ(services.users->delete_user("carl", 1003, false).error().text, "No user named carl");
    EXPECT_TRUE(calls().empty());
    ASSERT_TRUE(services.users->delete_user("bob", 1001, false));
    ASSERT_TRUE(services.users->create_user("ada", "", false));
    // Removing bob left one row, so ada was numbered 1000 + 1 = 1001, the uid bob had.
    ASSERT_TRUE(services.users->delete_user("ada", 1001, true));
    auto log = calls();
    ASSERT_EQ(log.size(), 3u);
    // Without --remove the home folder stays; the call for ada below carries it.
    EXPECT_EQ(log[0]["args"], nlohmann::json({"--", "bob"}));
    EXPECT_EQ(log[2]["args"], nlohmann::json({"--remove", "--", "ada"}));
    EXPECT_EQ(passwd(), "root:x:0:0:root:/root:/bin/bash\n");
}

TEST_F(AccountTools, ARefusedPasswordLeavesNoAccountBehind)
{
    // The script looks for this marker after logging the call. It then complains on standard error
    // and exits with 1, so the refused call still counts in the log.
    write(tools / "refuse-chpasswd", "");
    EXPECT_EQ(services.users->create_user_with_password("sam", "Sam", false, vesk::SecretString("long enough"))
                  .error()
                  .text,
              "chpasswd failed: chpasswd: the password is too simple");
    auto log = calls();
    // useradd, the refused chpasswd, then userdel to undo the first.
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[2]["tool"], "userdel");
    // The files go too, because useradd had just created the home folder.
    EXPECT_EQ(log[2]["args"], nlohmann::json({"--remove", "--", "sam"}));
    EXPECT_EQ(passwd().find("sam:"), std::string::npos);
}

TEST_F(AccountTools, OutsideTextNeverReachesATool)
{
    // Names that a tool could take for an option, or that are no account
    // name at all, are refused before anything runs.
    for (std::string name : {"-rf", "--help", "Ada", "ada;rm", "../x", "", "ada\n"}) {
        SCOPED_TRACE(name);
        // Each of the four changes must refuse the name by itself; none may rely on another having
        // checked it.
        EXPECT_FALSE(services.users->create_user(name, "", false));
        EXPECT_FALSE(services.users->set_role(name, true));
        EXPECT_FALSE(services.users->delete_user(name, 1001, true));
        EXPECT_FALSE(services.users->set_password(name, vesk::SecretString("long enough")));
    }
    for (std::string full : {"a:b", "a,b", "a\nb"})
        EXPECT_EQ(services.users->create_user("eve", full, false).error().text,
                  "A full name may not contain ':', ',' or line breaks");
    // The full names above are refused because passwd separates its fields with ':', its rows with
    // line breaks and the parts of the comment with ','.
    EXPECT_TRUE(calls().empty());
}

TEST_F(AccountTools, WhatCannotBeDoneSaysSo)
{
    // The tools offer no way to read or change automatic login, so both calls must say so rather
    // than answer a plain "off".
    EXPECT_EQ(services.users->automatic_login("bob").error().text,
              "Automatic login is not known on this device without AccountsService");
    EXPECT_EQ(services.users->set_automatic_login("bob", true).error().text,
              "Automatic login cannot be changed on this device without AccountsService");
    // Removes the link only. The script and the other three tools stay, so the failure names the
    // one tool that is missing.
    fs::remove(tools / "useradd");
    EXPECT_EQ(services.users->create_user("ada", "", false).error().text,
              "Accounts cannot be changed on this device: useradd is not installed");
}

// The accounts service there but stuck (its name owned, nothing answered),
// or the bus itself down: no tool runs beside the service, and each change
// fails with the sentence of what could not be reached.
struct Unreached {
    // Becomes part of the test's name, so it may hold only letters and digits.
    const char* name;
    // Runs once the accounts service is up, so the test always starts from a name that is owned.
    std::function<void(MockBus&)> make;
    std::string said;
};

class AccountToolsUnreached : public AccountTools, public ::testing::WithParamInterface<Unreached> {};

TEST_P(AccountToolsUnreached, NoToolRunsAndTheChangeFailsWithTheSentence)
{
    constexpr const char* accounts = "org.freedesktop.Accounts";
    ASSERT_TRUE(bus->start_object(accounts, "/org/freedesktop/Accounts", accounts));
    GetParam().make(*bus);
    // Built anew with a short limit: in the stuck case each of the five changes may wait for an
    // answer until its time is up.
    services = system_services({.call_timeout = std::chrono::milliseconds(300), .account_tool_path = tools.string()});
    const auto before = passwd();
    EXPECT_EQ(services.users->create_user_with_password("ada", "Ada", false, vesk::SecretString("long enough"))
                  .error()
                  .text,
              GetParam().said);
    EXPECT_EQ(services.users->set_role("bob", false).error().text, GetParam().said);
    EXPECT_EQ(services.users->delete_user("bob", 1001, true).error().text, GetParam().said);
    EXPECT_EQ(services.users->set_password("bob", vesk::SecretString("long enough")).error().text, GetParam().said);
    EXPECT_EQ(services.users->set_automatic_login("bob", true).error().text, GetParam().said);
    // A service that is there but silent may still act later, so falling back to the tools could
    // change the same account twice. The log and the passwd file both show that nothing ran.
    EXPECT_TRUE(calls().empty());
    EXPECT_EQ(passwd(), before);
    // The frozen process can run again before the fixture takes the bus down.
    bus->resume(accounts);
}

INSTANTIATE_TEST_SUITE_P(
    StuckOrBusDown, AccountToolsUnreached,
    ::testing::Values(
        Unreached{"Stuck", [](MockBus& bus) { bus.pause("org.freedesktop.Accounts"); },
                  "The accounts service did not answer in time"},
        Unreached{"BusDown", [](MockBus& bus) { bus.stop_daemon(); }, "The system's message bus is not answering"}),
    [](const ::testing::TestParamInfo<Unreached>& info) { return std::string(info.param.name); });

} // namespace
} // namespace system_backend
