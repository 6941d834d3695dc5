/*
 * Checks the vault through real files in a temporary folder. Entries go in through put, reach disk
 * through try_save or change_in, and are judged by opening the folder again or by unsealing
 * vault.enc directly. The plain fixture starts with no vault written, while VaultChanges first
 * lays down a key and a sealed document with foreign members. Log lines go to a string for the
 * length of a test, so secrets can be searched for there too. A last test, built only without
 * NDEBUG, expects the process to die when stored files are read on the interface thread.
 */
#include "accounts/secret_vault.hpp"

#include <functional>
#include <string>
#include <string_view>

#include "accounts/account_store.hpp"
#include "base/interface_thread.hpp"

#include <fcntl.h>
#include <fstream>
#include <sys/file.h>
#include <unistd.h>
#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>
#include <sstream>
#include <sys/stat.h>

#include "base/read_file.hpp"
#include "base/testing/temp_dir.hpp"
#include "vault_cipher.hpp"
#include "vault_text.hpp"

namespace {

using namespace accounts;
namespace fs = std::filesystem;

// Long, distinctive values: the tests search files and the log for them, and a short word could
// turn up there by chance.
constexpr std::string_view password = "correct-horse-battery-staple-41";
constexpr std::string_view token = "oauth-refresh-7f3a9c";

VaultEntry entry(std::string_view secret)
{
    VaultEntry e;
    e.secret = vesk::SecretString(secret);
    return e;
}

// gtest builds a new fixture object for each test, so neither files nor log lines carry over from
// one test to the next.
class SecretVaultTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Capture every log line the library writes.
        auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(log);
        // The default logger is process-wide and the sink writes into the log member, which dies
        // with the fixture, so TearDown has to put the earlier logger back.
        previous = spdlog::default_logger();
        spdlog::set_default_logger(std::make_shared<spdlog::logger>("capture", sink));
    }
    void TearDown() override { spdlog::set_default_logger(previous); }

    fs::path vault_dir() const { return dir.path() / "vault"; }
    mode_t mode_of(const fs::path& p)
    {
        // Zeroed first, so a failed stat is reported and then gives mode 0 instead of leftover
        // stack bytes.
        struct stat st {};
        EXPECT_EQ(::stat(p.c_str(), &st), 0);
        // st_mode also holds the file type: a regular file with mode 0600 reads 0100600 before the
        // mask.
        return st.st_mode & 0777;
    }
    // True when `needle` occurs in any file below the temporary folder.
    bool appears_on_disk(std::string_view needle)
    {
        for (const auto& f : fs::recursive_directory_iterator(dir.path()))
            if (f.is_regular_file() && vesk::read_file(f.path()).value().find(needle) != std::string::npos)
                return true;
        return false;
    }

    vesk::testing::TempDir dir;
    std::ostringstream log;
    std::shared_ptr<spdlog::logger> previous;
};

TEST_F(SecretVaultTest, SavesEncipheredOwnerOnlyAndReopens)
{
    auto vault = SecretVault::open_in(vault_dir());
    EXPECT_FALSE(vault.open_error());
    EXPECT_TRUE(vault.uses_local_key());
    auto e = entry(password);
    e.parts.emplace("refresh_token", vesk::SecretString(token));
    vault.put("acct-1", e);
    vault.put("acct-2", entry("second"));
    ASSERT_TRUE(vault.try_save());

    EXPECT_EQ(mode_of(vault_dir() / "vault.enc"), 0600u);
    EXPECT_EQ(mode_of(vault_dir() / "vault.key"), 0600u);
    EXPECT_FALSE(appears_on_disk(password));
    EXPECT_FALSE(appears_on_disk(token));
    EXPECT_FALSE(appears_on_disk("acct-1")); // account ids are enciphered too

    auto reopened = SecretVault::open_in(vault_dir());
    EXPECT_EQ(reopened.get("acct-1"), e);
    EXPECT_TRUE(reopened.remove("acct-2"));
    // The id is gone from the open vault after the first removal, so the second answers false even
    // before a save.
    EXPECT_FALSE(reopened.remove("acct-2"));
    ASSERT_TRUE(reopened.try_save());
    // Opened afresh, so the removal is read from disk and not from the object that made it.
    EXPECT_EQ(SecretVault::open_in(vault_dir()).get("acct-2"), std::nullopt);
    EXPECT_EQ(log.str().find(password), std::string::npos);
}

TEST_F(SecretVaultTest, AVaultThatCannotBeReadIsRefusedNeverReplaced)
{
    auto vault = SecretVault::open_in(vault_dir());
    vault.put("acct-1", entry(password));
    ASSERT_TRUE(vault.try_save());
    // The intact bytes each case starts from. The last case writes them back, so that only the
    // missing key is at fault there.
    auto original = vesk::read_file(vault_dir() / "vault.enc").value();

    struct Damage {
        const char* name;
        std::function<void()> apply;
    };
    const Damage damages[] = {
        {"flipped byte", [&] {
             auto bytes = original;
             // One flipped bit, such as 0x41 becoming 0x40, keeps the file's length, so the damage
             // shows only in the content.
             bytes[bytes.size() / 2] ^= 0x01;
             std::ofstream(vault_dir() / "vault.enc", std::ios::binary) << bytes;
         }},
        {"truncated", [&] { std::ofstream(vault_dir() / "vault.enc", std::ios::binary) << original.substr(0, 20); }},
        {"key missing", [&] {
             std::ofstream(vault_dir() / "vault.enc", std::ios::binary) << original;
             // This case has to stay last: the key is not moved back, so a later case would fail
             // for want of a key and not for its own damage.
             fs::rename(vault_dir() / "vault.key", vault_dir() / "vault.key.away");
         }},
    };
    for (const auto& d : damages) {
        d.apply();
        // Read after the damage, because the file must stay as it was found, not return to the
        // original bytes.
        auto on_disk = vesk::read_file(vault_dir() / "vault.enc").value();
        auto damaged = SecretVault::open_in(vault_dir());
        EXPECT_TRUE(damaged.open_error()) << d.name;
        EXPECT_EQ(damaged.get("acct-1"), std::nullopt) << d.name;
        // The put itself goes through; the refusal comes at try_save, which would otherwise
        // replace entries that could not be read.
        damaged.put("acct-2", entry("new"));
        EXPECT_FALSE(damaged.try_save()) << d.name;
        EXPECT_EQ(vesk::read_file(vault_dir() / "vault.enc").value(), on_disk) << d.name;
        // Can fail only in the last case, where the key was renamed away: a vault.key found now
        // would have been made by the open or the save. The std::string makes the comparison one
        // of text, not of pointers.
        EXPECT_FALSE(fs::exists(vault_dir() / "vault.key") && d.name == std::string("key missing")) << d.name;
    }
    EXPECT_EQ(log.str().find(password), std::string::npos);
    EXPECT_NE(log.str().find("credential vault is unreadable"), std::string::npos);
}

TEST_F(SecretVaultTest, TheSameContentIsEncipheredDifferentlyEachSave)
{
    auto vault = SecretVault::open_in(vault_dir());
    vault.put("acct-1", entry(password));
    ASSERT_TRUE(vault.try_save());
    auto first = vesk::read_file(vault_dir() / "vault.enc").value();
    // Nothing was put in between, yet try_save writes again. change_in differs: it leaves the file
    // alone when the change answers false.
    ASSERT_TRUE(vault.try_save());
    EXPECT_NE(vesk::read_file(vault_dir() / "vault.enc").value(), first);
}

// Another program's vault: its own members beside the entries and inside
// one, sealed with the vault's key.
class VaultChanges : public SecretVaultTest {
protected:
    // Foreign members sit at two levels, beside the entries and inside acct-1. A test searches for
    // them as exact text, so their spacing here matters.
    static constexpr std::string_view other_plaintext =
        R"({"entries":{"acct-1":{"secret":"one","zz.rotation":{"days":30}}},"zz.other-program":[1,"two"]})";

    void SetUp() override
    {
        // Without the base set-up, previous would stay null and TearDown would install a null
        // logger.
        SecretVaultTest::SetUp();
        fs::create_directories(vault_dir());
        auto key = detail::random_key().value();
        std::ofstream(vault_dir() / "vault.key", std::ios::binary) << key.expose();
        // The stream creates the key file with whatever mode the umask leaves; this narrows it to
        // 0600.
        fs::permissions(vault_dir() / "vault.key", fs::perms::owner_read | fs::perms::owner_write);
        // Sealed with the detail functions and not through SecretVault, so the document holds
        // exactly the text given above.
        std::ofstream(vault_dir() / "vault.enc", std::ios::binary) << detail::seal(key, other_plaintext).value();
    }

    // Reads key and vault from disk at each call, so it shows the state after the latest change.
    std::string plaintext() const
    {
        auto key = vesk::SecretString(vesk::read_file(vault_dir() / "vault.key").value());
        auto plain = detail::unseal(key, vesk::read_file(vault_dir() / "vault.enc").value()).value();
        return std::string(plain.expose());
    }
};

TEST_F(VaultChanges, AChangeKeepsWhatAnotherProgramStoredAndAnUnchangedVaultIsNotWritten)
{
    struct Case {
        const char* name;
        SecretVault::Change change;
        bool saved;
    };
    // The cases run in order on one vault: the first adds acct-2, the second changes acct-1, and
    // the last two must disturb neither, as the checks after the loop confirm.
    const Case cases[] = {
        {"a new entry", [](SecretVault& v) -> vesk::Result<bool> { v.put("acct-2", entry(password)); return true; }, true},
        {"the entry's secret replaced, its other members kept",
         [](SecretVault& v) -> vesk::Result<bool> {
             auto e = v.get("acct-1").value();
             e.secret = vesk::SecretString("uno");
             v.put("acct-1", std::move(e));
             return true;
         },
         true},
        {"nothing to do", [](SecretVault&) -> vesk::Result<bool> { return false; }, false},
        {"refused", [](SecretVault&) -> vesk::Result<bool> { return vesk::fail("no"); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto before = vesk::read_file(vault_dir() / "vault.enc").value();
        auto done = SecretVault::change_in(vault_dir(), "the test vault", c.change);
        // An error also becomes false through value_or, so the change with nothing to do and the
        // refused one share this check.
        EXPECT_EQ(done.value_or(false), c.saved);
        if (!c.saved) {
            // Each save enciphers differently, so equal bytes prove that no write took place, not
            // merely that the content is the same.
            EXPECT_EQ(vesk::read_file(vault_dir() / "vault.enc").value(), before);
        }
        const auto document = detail::decode_vault(plaintext()).value();
        EXPECT_NE(plaintext().find(R"("zz.other-program":[1,"two"])"), std::string::npos) << plaintext();
        EXPECT_NE(plaintext().find(R"("zz.rotation":{"days":30})"), std::string::npos) << plaintext();
        EXPECT_TRUE(document.entries.contains("acct-1"));
    }
    EXPECT_EQ(SecretVault::open_in(vault_dir()).get("acct-1")->secret, vesk::SecretString("uno"));
    EXPECT_EQ(SecretVault::open_in(vault_dir()).get("acct-2")->secret, vesk::SecretString(password));
}

// While another program holds the vault's lock, a change is refused in
// words after its wait and nothing is written; once free, it is made.
TEST_F(VaultChanges, AHeldLockRefusesTheChangeInWordsAndLeavesTheVault)
{
    const auto before = vesk::read_file(vault_dir() / "vault.enc").value();
    const SecretVault::Change add = [](SecretVault& v) -> vesk::Result<bool> {
        v.put("acct-2", entry(password));
        return true;
    };
    {
        // flock belongs to the open file description, so a lock taken here through a separate open
        // also holds off change_in in the same process.
        const int held = ::open((vault_dir() / "vault.enc.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_GE(held, 0);
        ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
        // Waits 50 ms at most. The result is checked only after the close, because a failing
        // ASSERT returns at once and would leave the lock held.
        auto refused = SecretVault::change_in(vault_dir(), "the test vault", add, std::chrono::milliseconds(50));
        ::close(held);
        ASSERT_FALSE(refused);
        EXPECT_NE(refused.error().text.find("is being changed by another program; nothing was changed"),
                  std::string::npos)
            << refused.error().text;
        EXPECT_EQ(vesk::read_file(vault_dir() / "vault.enc").value(), before);
    }
    // Closing the descriptor released the lock; a lock file that merely exists does not block a
    // change.
    EXPECT_EQ(SecretVault::change_in(vault_dir(), "the test vault", add).value_or(false), true);
    EXPECT_TRUE(SecretVault::open_in(vault_dir()).get("acct-2").has_value());
}

#ifndef NDEBUG
// The accounts and the vault are read beside the interface thread: a reading
// made there ends a debug or test process, naming the file.
TEST(StoredAccountsDeathTest, NoReadingIsMadeOnTheInterfaceThread)
{
    // This style runs the test binary again for the dying statement instead of only forking, which
    // matters when other threads may be running.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    vesk::testing::TempDir dir;
    struct Case {
        std::string_view what;
        std::function<void()> read;
        std::string_view said;
    };
    const Case cases[] = {
        {"the vault", [&] { (void)SecretVault::open_in(dir.path() / "vault"); }, "vault.enc"},
        {"the accounts", [&] { (void)AccountStore::load_in(dir.path()); }, "accounts.json"},
    };
    // The folder is empty, so the process must die on the attempt to read, even where there is no
    // file.
    for (const auto& c : cases) {
        EXPECT_DEATH(
            {
                vesk::InterfaceThreadMark mark;
                c.read();
            },
            "accounts::read_if_present .*" + std::string(c.said) + " would block the interface thread")
            << c.what;
    }
}
#endif

} // namespace
