// Reading the login accounts from the system root's passwd and group files.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "base/testing/temp_dir.hpp"
#include "areas/users/local_users.hpp"
#include "panes/users/users_model.hpp"

namespace settings::areas::users {

namespace {

// Gives each test an empty system root of its own to fill with account files, and a scripted
// accounts service in place of the real one.
class LocalUsersReader : public ::testing::Test {
protected:
    // Replaces the file's earlier content, so a test can call it again for a second list.
    void write(const std::string& path, const std::string& text)
    {
        std::filesystem::create_directories(root.path() / "etc");
        std::ofstream(root.path() / "etc" / path) << text;
    }
    // Points the reader at the temporary root. The scripted service fails for "bo", reports
    // automatic login for "cy" and reports none for other names; tests that need different answers
    // replace service_account afterwards.
    LocalUserSources sources(std::optional<std::string> current = "ada")
    {
        return {vesk::SystemPaths(root.path()), std::move(current),
                [](const std::string& name) -> vesk::Result<os_actions::users::AccountState> {
                    if (name == "bo")
                        return vesk::fail("no answer");
                    return os_actions::users::AccountState{name == "cy", std::nullopt};
                }};
    }
    vesk::testing::TempDir root;
};

TEST_F(LocalUsersReader, KeepsLoginAccountsInFileOrder)
{
    // Three of these lines survive. UIDs 0, 999 and 60000 fall outside 1000 to 59999, "six" lacks
    // its shell field, 10a1 is not a number, and nologin and false are not login shells. The "+"
    // in +59999 is accepted, and bo stays because the shell's own name is bash, whatever its
    // folder is called.
    write("passwd", "root:x:0:0:root:/root:/bin/bash\n"
                    "sys999:x:999:999::/:/bin/bash\n"
                    "ada:x:1000:1000:Ada Lovelace,Room 1,,:/home/ada:/bin/bash\n"
                    "six:x:1001:1001::/home/six\n"
                    "word:x:10a1:1:Word:/home/word:/bin/bash\n"
                    "cy:x:+59999:59999: , :/home/cy:/usr/bin/zsh\n"
                    "big:x:60000:60000:Big:/home/big:/bin/bash\n"
                    "svc:x:1003:1003:Svc:/:/usr/sbin/nologin\n"
                    "off:x:1004:1004:Off:/:/bin/false\n"
                    "bo:x:1005:1005:Bo:/home/bo:/opt/nologin-tools/bash\n"
                    "\n");
    // Blanks and empty entries in a member list are skipped, so ada and bo both count as wheel
    // members. The first sudo line has no member field and must not keep the second from making cy
    // an administrator.
    write("group", "wheel:x:10: ada , ,bo,\n"
                   "wheels:x:11:cy\n"
                   "sudo:x:27\n"
                   "sudo:x:27:cy\n");
    // The four flags are administrator, current, automatic login and whether automatic login is
    // known. The full name ends at the first comma, and a blank one, as for cy, falls back to the
    // username.
    const std::vector<LocalUser> expected{
        {"ada", "Ada Lovelace", 1000, true, true, false, true},
        {"cy", "cy", 59999, true, false, true, true},
        // The service could not say: automatic login stays unknown.
        {"bo", "Bo", 1005, true, false, false, false},
    };
    EXPECT_EQ(load_local_users(sources()), expected);

    // Without a name for the session nobody is current.
    for (const auto& user : load_local_users(sources(std::nullopt)))
        EXPECT_FALSE(user.current) << user.username;
}

// A service that could not be reached for one account is asked for no
// other: each would cost another time-out. One that answered for one
// account and failed for another is still asked for the rest.
TEST_F(LocalUsersReader, AnUnreachableServiceIsAskedOnce)
{
    write("passwd", "ada:x:1000:1000:Ada:/home/ada:/bin/bash\n"
                    "bo:x:1001:1001:Bo:/home/bo:/bin/bash\n"
                    "cy:x:1002:1002:Cy:/home/cy:/bin/bash\n");
    std::vector<std::string> asked;
    auto stuck = sources();
    // Records each name before failing, so the test sees how often the service was asked and not
    // just what came of it.
    stuck.service_account = [&](const std::string& name) -> vesk::Result<os_actions::users::AccountState> {
        asked.push_back(name);
        return vesk::fail(vesk::ErrorKind::TimedOut, "The accounts service did not answer in time");
    };
    auto list = read_local_users(stuck);
    ASSERT_TRUE(list);
    // Giving up on the service costs no accounts: they come from passwd, and just their automatic
    // login stays unknown.
    EXPECT_EQ(list->users.size(), 3u);
    EXPECT_EQ(asked, std::vector<std::string>{"ada"});
    EXPECT_TRUE(std::ranges::none_of(list->users, &LocalUser::automatic_login_known));

    // The second half shares the record, and the "ada" left from the first would spoil its
    // comparison.
    asked.clear();
    auto refusing = sources();
    refusing.service_account = [&](const std::string& name) -> vesk::Result<os_actions::users::AccountState> {
        asked.push_back(name);
        // A failure without an explicit kind counts as an answer about bo alone, so cy is still
        // asked after it.
        if (name == "bo")
            return vesk::fail("No user named bo");
        return os_actions::users::AccountState{true, std::nullopt};
    };
    ASSERT_TRUE(read_local_users(refusing));
    EXPECT_EQ(asked, (std::vector<std::string>{"ada", "bo", "cy"}));
}

TEST_F(LocalUsersReader, UnreadableFilesGiveFewerAccounts)
{
    // With no passwd at all, load_local_users() gives an empty list where read_local_users() would
    // return the error.
    EXPECT_TRUE(load_local_users(sources()).empty());
    write("passwd", "sam:x:1001:1001:Sam:/home/sam:/bin/bash\n");
    auto users = load_local_users(sources());
    ASSERT_EQ(users.size(), 1u);
    // There is still no group file here; sam is listed all the same, without administrator rights.
    EXPECT_FALSE(users[0].administrator);
}

// A service that cannot be reached for one account is not asked for the
// next: each would cost another wait. One that answers with a refusal for
// one account is still asked for the others.
TEST_F(LocalUsersReader, AServiceThatCannotBeReachedIsAskedOnce)
{
    write("passwd", "ada:x:1000:1000:Ada:/home/ada:/bin/bash\n"
                    "bo:x:1001:1001:Bo:/home/bo:/bin/bash\n"
                    "cy:x:1002:1002:Cy:/home/cy:/bin/bash\n");
    // An error kind and how many of the three accounts are asked about when every call fails with
    // it.
    struct Case {
        vesk::ErrorKind kind;
        std::size_t asked;
    };
    // The first three kinds mean nobody is answering, so asking stops after ada. The last two are
    // answers, so all three accounts are asked about.
    const Case cases[] = {
        {vesk::ErrorKind::TimedOut, 1}, {vesk::ErrorKind::Absent, 1}, {vesk::ErrorKind::BusDown, 1},
        {vesk::ErrorKind::Refused, 3},  {vesk::ErrorKind::Other, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        std::vector<std::string> asked;
        // The local hides the fixture's method of the same name, hence the explicit this.
        auto sources = this->sources();
        sources.service_account = [&](const std::string& name) -> vesk::Result<os_actions::users::AccountState> {
            asked.push_back(name);
            return vesk::fail(c.kind, "no answer");
        };
        auto list = read_local_users(sources);
        ASSERT_TRUE(list);
        EXPECT_EQ(list->users.size(), 3u);
        EXPECT_EQ(asked.size(), c.asked);
        for (const auto& user : list->users)
            EXPECT_FALSE(user.automatic_login_known) << user.username;
    }
}

// A passwd that cannot be read is an error with its reason, never an empty
// list; none of these may keep the reader waiting.
TEST_F(LocalUsersReader, AnUnreadableAccountFileSaysWhy)
{
    namespace fs = std::filesystem;
    const auto passwd = root.path() / "etc" / "passwd";
    // `make` puts the account file into the state under test, and `reason` is a fragment the error
    // text must contain.
    struct Case {
        const char* name;
        std::function<void()> make;
        const char* reason;
    };
    // Reading /dev/zero has no end and opening a pipe without a writer blocks, so a reader that
    // simply opened the path would hang on those two.
    const Case cases[] = {
        {"missing", [] {}, "No such file"},
        {"random bytes",
         [&] {
             std::string bytes(1 << 20, '\0');
             // A fixed seed gives the same bytes on every run; the unsigned arithmetic wraps at 32
             // bits and the top eight bits become the next byte.
             std::uint32_t x = 12345;
             for (auto& b : bytes) {
                 x = x * 1664525u + 1013904223u;
                 b = static_cast<char>(x >> 24);
             }
             // Makes sure of a zero byte whatever the generator produced.
             bytes[10] = '\0';
             std::ofstream(passwd, std::ios::binary) << bytes;
         },
         "not a text file"},
        {"link to a device", [&] { fs::create_symlink("/dev/zero", passwd); }, "not a regular file"},
        {"link loop", [&] { fs::create_symlink(passwd, passwd); }, "Too many levels"},
        {"a pipe", [&] { ASSERT_EQ(::mkfifo(passwd.c_str(), 0600), 0); }, "not a regular file"},
        {"100 MB",
         [&] {
             std::ofstream(passwd) << "sam:x:1001:1001:Sam:/home/sam:/bin/bash\n";
             // Extends the file with zero bytes to 104,857,600. The valid first line shows that an
             // oversized file is refused outright and not read in part.
             fs::resize_file(passwd, 100u << 20);
         },
         "larger than"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::create_directories(passwd.parent_path());
        // Clears the previous case's file, since a symbolic link or pipe cannot be created over an
        // existing name. Removing a link leaves its target alone.
        fs::remove(passwd);
        c.make();
        auto list = read_local_users(sources());
        ASSERT_FALSE(list);
        EXPECT_NE(list.error().text.find(c.reason), std::string::npos) << list.error().text;
        EXPECT_TRUE(unreadable_accounts_text(list.error().text).starts_with("The account list could not be read: "));
    }
}

// Names enter as valid, printable text; a long list is cut at its bound and
// says how many it left out.
TEST_F(LocalUsersReader, NamesAreCleanAndTheListIsBounded)
{
    // The literal is split after \xFF because the d would otherwise be read as another hex digit.
    // Neither \xFF nor a \xC3 without its second byte is valid UTF-8.
    write("passwd", "b\xFF" "d:x:1001:1001:Bad\x1b[31m \xC3:/home/bad:/bin/bash\n");
    auto list = read_local_users(sources());
    ASSERT_TRUE(list);
    ASSERT_EQ(list->users.size(), 1u);
    // The invalid byte becomes U+FFFD, written here as its three UTF-8 bytes. In the full name
    // below the escape character is dropped while the printable "[31m" after it stays.
    EXPECT_EQ(list->users[0].username, "b\xEF\xBF\xBD" "d");
    EXPECT_EQ(list->users[0].full_name, "Bad[31m \xEF\xBF\xBD");

    std::string many;
    // UIDs run from 1000 to 50999, inside the accepted range, so the bound alone decides how many
    // are left out.
    for (int i = 0; i < 50'000; ++i)
        many += "user" + std::to_string(i) + ":x:" + std::to_string(1000 + i % 50'000) + ":1::/home/u:/bin/bash\n";
    write("passwd", many);
    list = read_local_users(sources());
    ASSERT_TRUE(list);
    EXPECT_EQ(list->users.size(), listed_user_bound);
    EXPECT_EQ(list->left_out, 50'000 - listed_user_bound);
}

// Refuses separators of paths and of the account files, blanks, the empty name and a leading dash,
// which a program could take for an option. A dash further in, as in "lee-ann", is fine.
TEST(AcceptableUsername, RefusesWhatWouldChangeAPathOrAnOption)
{
    // The size has to match the entries: a missing one would be filled with an empty name and
    // false, which passes unnoticed.
    const std::array<std::pair<std::string_view, bool>, 14> cases{{
        {"sam", true},
        {"lee-ann", true},
        {"_build", true},
        {"", false},
        {"a/b", false},
        {"../etc", false},
        {"a:b", false},
        {"a b", false},
        {" sam", false},
        {"-rf", false},
        {"--help", false},
        {"a,b", false},
        {"..", false},
        {"tab\tname", false},
    }};
    for (auto [name, ok] : cases)
        EXPECT_EQ(acceptable_username(name), ok) << name;
}

TEST(IdentityFingerprint, FirstFourBytesWithLeadingZerosAndShortKeys)
{
    struct Case {
        std::vector<std::uint8_t> key;
        std::string shown;
    };
    // The fifth byte, 0x99, is left out of the first result. Each byte gives two lowercase digits,
    // so 0x01 shows as "01"; a key of two bytes gives four digits without padding, and an empty
    // key gives an empty text.
    const Case cases[] = {
        {{0x01, 0xab, 0x0f, 0xff, 0x99}, "01ab0fff"},
        {{0x00, 0x00, 0x00, 0x00}, "00000000"},
        {{0x0a, 0x0b}, "0a0b"},
        {{}, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(panes::users::identity_fingerprint(c.key), c.shown);
}

} // namespace
} // namespace settings::areas::users
