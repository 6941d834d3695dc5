// Reading the login accounts from the system root's passwd and group files.

#include <gtest/gtest.h>

#include <array>
#include <fstream>

#include "base/testing/temp_dir.hpp"
#include "panes/users/local_users.hpp"
#include "panes/users/users_model.hpp"

namespace settings::panes::users {
namespace {

class LocalUsersReader : public ::testing::Test {
protected:
    void write(const std::string& path, const std::string& text)
    {
        std::filesystem::create_directories(root.path() / "etc");
        std::ofstream(root.path() / "etc" / path) << text;
    }
    LocalUserSources sources(std::optional<std::string> current = "ada")
    {
        return {vesk::SystemPaths(root.path()), std::move(current), [](const std::string& name) -> vesk::Result<bool> {
                    if (name == "bo")
                        return vesk::fail("no answer");
                    return name == "cy";
                }};
    }
    vesk::testing::TempDir root;
};

TEST_F(LocalUsersReader, KeepsLoginAccountsInFileOrder)
{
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
    write("group", "wheel:x:10: ada , ,bo,\n"
                   "wheels:x:11:cy\n"
                   "sudo:x:27\n"
                   "sudo:x:27:cy\n");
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

TEST_F(LocalUsersReader, UnreadableFilesGiveFewerAccounts)
{
    EXPECT_TRUE(load_local_users(sources()).empty());
    write("passwd", "sam:x:1001:1001:Sam:/home/sam:/bin/bash\n");
    auto users = load_local_users(sources());
    ASSERT_EQ(users.size(), 1u);
    EXPECT_FALSE(users[0].administrator);
}

TEST(AcceptableUsername, RefusesWhatWouldChangeAPathOrAnOption)
{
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
    const Case cases[] = {
        {{0x01, 0xab, 0x0f, 0xff, 0x99}, "01ab0fff"},
        {{0x00, 0x00, 0x00, 0x00}, "00000000"},
        {{0x0a, 0x0b}, "0a0b"},
        {{}, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(identity_fingerprint(c.key), c.shown);
}

} // namespace
} // namespace settings::panes::users
