/*
 * Checks the simulated user accounts: creating, changing and removing them, the refusals with
 * their exact texts, and the passwd and group files written beside the state. The accounts live in
 * the machine's JSON state, which the tests read directly to see what a call really stored. A
 * SimUsers given a folder also keeps account files there, and a change must then reach both the
 * state and the files or neither. Other tests open a saved state again to see that accounts last.
 */
#include "os_actions/users.hpp"

#include <functional>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "base/read_file.hpp"
#include "sim/machine.hpp"
#include "sim/state_json.hpp"
#include "sim/system_root.hpp"
#include "sim/testing.hpp"
#include "sim_backend/users.hpp"

namespace {

using os_actions::users::SimUsers;

// Ada and Kim are administrators, so one of them can lose the role before the rule about the last
// administrator applies. The highest ordinary uid is 1002, and nobody has no shell, which shows
// the default used in the passwd file.
constexpr std::string_view users_fixture = R"({
  "users": {
    "session_user": "ada",
    "automatic_login": "sam",
    "system_accounts": [{"name": "root", "uid": 0, "home": "/root", "shell": "/bin/bash"},
                        {"name": "nobody", "uid": 65534, "home": "/nonexistent"}],
    "accounts": [
      {"name": "ada", "full_name": "Ada Lovelace", "uid": 1000, "admin": true, "home": "/home/ada"},
      {"name": "sam", "full_name": "Sam Carter", "uid": 1001, "admin": false, "home": "/home/sam"},
      {"name": "kim", "full_name": "Kim Park", "uid": 1002, "admin": true, "home": "/home/kim"}
    ]
  }
})";

class UsersTest : public ::testing::Test {
protected:
    std::shared_ptr<sim::Machine> machine = sim::testing::machine_from(users_fixture);
    // Built from machine, so it must stay declared after it: members are initialised in the order
    // of their declaration.
    SimUsers users{machine};

    // Gives a copy of the stored account, or a null value when there is none, which is how the
    // tests see that an account is gone. Call it again after a change, as an earlier copy does not
    // follow.
    sim::Json account(const std::string& name)
    {
        return machine
            ->query<sim::Json>("test", [&](const sim::Json& s) -> vesk::Result<sim::Json> {
                const auto* a = sim::find_by(s["users"]["accounts"], "name", name);
                return a ? *a : sim::Json();
            })
            .value();
    }
};

TEST_F(UsersTest, CreateWithPasswordAndNextUid)
{
    ASSERT_TRUE(users.create_user("lee", "Lee Wong"));
    auto lee = account("lee");
    // One past the highest ordinary uid, 1002. The 65534 of the system account nobody does not
    // count, or this would be 65535.
    EXPECT_EQ(lee["uid"], 1003);
    EXPECT_EQ(lee["admin"], false);
    // No password has been set yet. Indexing a missing key also yields null, so this holds whether
    // the key is absent or null.
    EXPECT_TRUE(lee["password"].is_null());
    ASSERT_TRUE(users.set_password("lee", vesk::SecretString("correct horse")));
    auto stored = account("lee")["password"].get<std::string>();
    EXPECT_TRUE(sim::secret_matches(stored, "correct horse"));
    // The stored text must not contain the password itself; it can only be compared through
    // secret_matches().
    EXPECT_EQ(stored.find("correct horse"), std::string::npos);
}

TEST_F(UsersTest, AutomaticLoginIsOneAccountAtMost)
{
    EXPECT_EQ(users.automatic_login("sam"), true);
    EXPECT_EQ(users.automatic_login("ada"), false);
    // Turning it on for Ada takes it away from Sam without a separate call.
    ASSERT_TRUE(users.set_automatic_login("ada", true));
    EXPECT_EQ(users.automatic_login("sam"), false);
    ASSERT_TRUE(users.set_automatic_login("sam", false));  // not on: nothing to do
    EXPECT_EQ(users.automatic_login("ada"), true);
    EXPECT_EQ(users.automatic_login("zed").error().text, "No user named zed");
}

TEST_F(UsersTest, RolesAndRemoval)
{
    ASSERT_TRUE(users.set_role("sam", true));
    // Giving a role the account already has succeeds and changes nothing that matters here.
    ASSERT_TRUE(users.set_role("sam", true));
    // Allowed because Ada and Sam are still administrators. Removing Sam next leaves Ada as the
    // only one.
    ASSERT_TRUE(users.set_role("kim", false));
    // The uid is passed with the name and must match the account, here 1001.
    ASSERT_TRUE(users.delete_user("sam", 1001, true));
    EXPECT_TRUE(account("sam").is_null());
    EXPECT_EQ(users.automatic_login("sam").error().text, "No user named sam");
    // ada is the last administrator now.
    EXPECT_EQ(users.set_role("ada", false).error().text, "At least one administrator must remain");
    // Kim lost the role above, so removing this account takes no administrator away.
    ASSERT_TRUE(users.delete_user("kim", 1002, false));
}

// One call that must be refused, with the exact error text; what only names the case when it
// fails.
struct UsersRefusal {
    const char* what;
    std::function<vesk::Status(SimUsers&)> call;
    std::string error;
};

TEST_F(UsersTest, RefusesBadNamesPasswordsAndStaleRequests)
{
    const std::string bad_name =
        "A username starts with a lower-case letter and uses only a-z, 0-9, '-' and '_' (at most 32 characters)";
    // Several inputs sit just past a limit or show which check comes first. The long name has 33
    // characters where 32 are allowed. No account is called samsamsamsam, yet the error is about
    // the password, so that rule is checked before the account is looked up. The password "long
    // enough" has 11 characters, passes the minimum of 10 and so reaches the unknown user.
    const UsersRefusal cases[] = {
        {"upper", [](SimUsers& u) { return u.create_user("Lee", "Lee"); }, bad_name},
        {"colon", [](SimUsers& u) { return u.create_user("lee:x", "Lee"); }, bad_name},
        {"long", [](SimUsers& u) { return u.create_user(std::string(33, 'a'), "Lee"); }, bad_name},
        {"full name", [](SimUsers& u) { return u.create_user("lee", "Lee:0:0"); },
         "A full name may not contain ':', ',' or line breaks"},
        {"taken", [](SimUsers& u) { return u.create_user("sam", "Sam"); }, "A user named sam already exists"},
        {"system", [](SimUsers& u) { return u.create_user("root", "Root"); }, "A user named root already exists"},
        {"short pw", [](SimUsers& u) { return u.set_password("sam", vesk::SecretString("short")); },
         "The password must be at least 10 characters"},
        {"pw is name", [](SimUsers& u) { return u.set_password("samsamsamsam", vesk::SecretString("samsamsamsam")); },
         "The password must not be the username"},
        {"pw unknown", [](SimUsers& u) { return u.set_password("zed", vesk::SecretString("long enough")); },
         "No user named zed"},
        {"stale uid", [](SimUsers& u) { return u.delete_user("sam", 1005, true); },
         "The user sam now has the uid 1001, not 1005"},
        {"self", [](SimUsers& u) { return u.delete_user("ada", 1000, true); },
         "The account of the person logged in cannot be removed"},
        {"role unknown", [](SimUsers& u) { return u.set_role("zed", true); }, "No user named zed"},
        {"autologin unknown", [](SimUsers& u) { return u.set_automatic_login("zed", true); }, "No user named zed"},
    };
    // The cases share one SimUsers, which works because a refused call leaves the accounts as they
    // were.
    for (const auto& c : cases) {
        auto status = c.call(users);
        ASSERT_FALSE(status) << c.what;
        EXPECT_EQ(status.error().text, c.error) << c.what;
    }
}

// The users service and the machine's system root write the same account
// files: whichever wrote last, readers find the administrators in "wheel".
TEST(UsersFiles, AccountFilesFollowTheMachineAndAgreeWithItsRoot)
{
    sim::testing::TempDir dir;
    sim::testing::TempDir machine_root;
    auto machine = sim::testing::machine_from(users_fixture);
    SimUsers users(machine, dir.path());
    ASSERT_TRUE(users.create_user("lee", "Lee Wong", true));
    ASSERT_TRUE(users.set_role("kim", false));
    // System accounts come first, then the others in the order of the state, with the new one
    // last. The group number repeats the uid, and nobody, which names no shell, gets nologin.
    EXPECT_EQ(vesk::read_file(dir.path() / "etc" / "passwd").value(),
              "root:x:0:0::/root:/bin/bash\n"
              "nobody:x:65534:65534::/nonexistent:/usr/sbin/nologin\n"
              "ada:x:1000:1000:Ada Lovelace:/home/ada:/bin/bash\n"
              "sam:x:1001:1001:Sam Carter:/home/sam:/bin/bash\n"
              "kim:x:1002:1002:Kim Park:/home/kim:/bin/bash\n"
              "lee:x:1003:1003:Lee Wong:/home/lee:/bin/bash\n");
    auto group = vesk::read_file(dir.path() / "etc" / "group").value();
    // Lee joined by being created as an administrator and Kim left through set_role(), so both
    // ways of changing the role must rewrite this line.
    EXPECT_NE(group.find("wheel:x:10:ada,lee\n"), std::string::npos) << group;
    EXPECT_EQ(group.find("sudo:"), std::string::npos) << group;

    auto state = machine->query<sim::Json>("test", [](const sim::Json& s) -> vesk::Result<sim::Json> { return s; });
    // The same state is written by the other writer into a second folder, so that the two results
    // can be compared byte for byte.
    ASSERT_TRUE(sim::write_system_root(state.value(), machine_root.path()));
    for (const char* file : {"passwd", "group"})
        EXPECT_EQ(vesk::read_file(dir.path() / "etc" / file).value(),
                  vesk::read_file(machine_root.path() / "etc" / file).value())
            << file;
}

// Account files that cannot be written refuse the change itself: the
// accounts and the files never disagree.
TEST(UsersFiles, AChangeWhoseFilesCannotBeWrittenIsNotMade)
{
    sim::testing::TempDir dir;
    auto machine = sim::testing::machine_from(users_fixture);
    SimUsers users(machine, dir.path());
    // This first change succeeds and writes both files, which gives the passwd text to compare
    // with later and an account for the role and delete cases.
    ASSERT_TRUE(users.create_user("lee", "Lee Wong", false));
    const auto passwd = vesk::read_file(dir.path() / "etc" / "passwd").value();
    // The group file's place is taken by a folder that is not empty: it
    // cannot be replaced.
    std::filesystem::remove(dir.path() / "etc" / "group");
    std::filesystem::create_directories(dir.path() / "etc" / "group" / "held");
    // The whole state is kept as text, so a change anywhere in it would show, not only one in the
    // accounts.
    const auto before = machine->query<std::string>("test", [](const sim::Json& s) -> vesk::Result<std::string> {
        return s.dump();
    });

    struct Case {
        const char* what;
        std::function<vesk::Status()> call;
    };
    const Case cases[] = {
        {"create", [&] { return users.create_user("max", "Max"); }},
        {"role", [&] { return users.set_role("lee", true); }},
        {"delete", [&] { return users.delete_user("lee", 1003, true); }},
    };
    // Each case relies on the one before having changed nothing: Lee must still be there, as an
    // ordinary user, for the later two.
    for (const auto& c : cases) {
        EXPECT_FALSE(c.call()) << c.what;
        EXPECT_EQ(machine->query<std::string>("test", [](const sim::Json& s) -> vesk::Result<std::string> {
            return s.dump();
        }),
                  before)
            << c.what;
        // Only the group file is blocked, so passwd could have been written before the failure was
        // met. It must hold its old text all the same.
        EXPECT_EQ(vesk::read_file(dir.path() / "etc" / "passwd").value(), passwd) << c.what;
    }
}

TEST(UsersState, NewAccountSurvivesARestart)
{
    sim::testing::TempDir dir;
    auto file = dir.path() / "state.json";
    ASSERT_TRUE(SimUsers(sim::testing::machine_in_file(users_fixture, file)).create_user("lee", "Lee"));
    SimUsers again(sim::Machine::open(file, sim::Delays::none()).value());
    // An answer of false, instead of the error for an unknown user, shows that the account was
    // loaded from the file.
    EXPECT_EQ(again.automatic_login("lee"), false);
}

} // namespace

TEST_F(UsersTest, CreateWithPasswordIsOneStep)
{
    struct Case {
        std::string name;
        std::string password;
        std::string error; // empty: created
    };
    // leeanne12 has 9 characters, one too few. leeannelee has exactly 10, so it passes the length
    // and fails only for being the username. The name lee is refused first and accepted last,
    // which works only if the refusal left no account behind.
    const Case cases[] = {
        {"lee", "short", "The password must be at least 10 characters"},
        {"leeanne", "leeanne12", "The password must be at least 10 characters"},
        {"leeannelee", "leeannelee", "The password must not be the username"},
        {"lee", "correct horse", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name + " / " + c.password);
        auto done = users.create_user_with_password(c.name, "Lee Wong", false, vesk::SecretString(c.password));
        if (c.error.empty()) {
            ASSERT_TRUE(done);
            EXPECT_TRUE(sim::secret_matches(account(c.name)["password"].get<std::string>(), c.password));
        } else {
            // Must stop here if the call succeeded, as the next line reads the error.
            ASSERT_FALSE(done);
            EXPECT_EQ(done.error().text, c.error);
            // Nothing half-made: the name is free for the next try.
            EXPECT_TRUE(account(c.name).is_null());
        }
    }
    ASSERT_TRUE(users.create_user_with_password("kit", "Kit", true, vesk::SecretString("a long secret")));
    EXPECT_EQ(account("kit")["admin"], true);
}
