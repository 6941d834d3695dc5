#include "atomic_file/atomic_file.hpp"

#include "base/read_file.hpp"

#include <csignal>
#include <filesystem>
#include <functional>
#include <type_traits>

#include <gtest/gtest.h>
#include <string>
#include <vector>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "base/interface_thread.hpp"
#include "base/testing/temp_dir.hpp"

namespace fs = std::filesystem;

namespace atomic_file::testing {
// This module's own tests hold the writers' key.
struct OwnTests {
    static WriteAccess key() { return {}; }
};
} // namespace atomic_file::testing

namespace {

// Anyone else cannot make the key, so a whole-file write from elsewhere does
// not build.
static_assert(!std::is_default_constructible_v<atomic_file::WriteAccess>);

const atomic_file::WriteAccess key = atomic_file::testing::OwnTests::key();

class AtomicFileTest : public ::testing::Test {
protected:

    std::string read(const fs::path& p) { return vesk::read_file(p).value(); }
    mode_t mode_of(const fs::path& p)
    {
        struct stat st {};
        EXPECT_EQ(::stat(p.c_str(), &st), 0);
        return st.st_mode & 07777;
    }
    std::size_t entries() { return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir), {})); }

    vesk::testing::TempDir temp_;
    fs::path dir = temp_.path();
};

TEST_F(AtomicFileTest, ReplacesContentAndLeavesNoTemporaryFile)
{
    fs::path file = dir / "settings.json";
    ASSERT_TRUE(atomic_file::write(key, file, "old"));
    ASSERT_TRUE(atomic_file::write(key, file, "new content"));
    EXPECT_EQ(read(file), "new content");
    EXPECT_EQ(entries(), 1u);
}

TEST_F(AtomicFileTest, ModeIsExactEvenOverAWiderExistingFile)
{
    fs::path file = dir / "vault";
    ASSERT_TRUE(atomic_file::write(key, file, "x"));
    ::chmod(file.c_str(), 0644);
    ASSERT_TRUE(atomic_file::write_with_mode(key, file, "secret", 0600));
    EXPECT_EQ(mode_of(file), 0600u);
}

TEST_F(AtomicFileTest, PlainWriteKeepsTheModeOfAnExistingFile)
{
    fs::path file = dir / "kept";
    ASSERT_TRUE(atomic_file::write_with_mode(key, file, "a", 0640));
    ASSERT_TRUE(atomic_file::write(key, file, "b"));
    EXPECT_EQ(mode_of(file), 0640u);
}

TEST_F(AtomicFileTest, MissingParentIsAnErrorUnlessAskedToCreateIt)
{
    fs::path file = dir / "a" / "b" / "journal.json";
    auto refused = atomic_file::write_with_mode(key, file, "x", 0600);
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().text.find("could not create a temporary file in"), std::string::npos);
    EXPECT_FALSE(fs::exists(dir / "a"));

    ASSERT_TRUE(atomic_file::write_creating_parent_with_mode(key, file, "x", 0600));
    EXPECT_EQ(read(file), "x");
    EXPECT_EQ(mode_of(file), 0600u);
    EXPECT_EQ(mode_of(dir / "a" / "b"), 0700u);
    // Every folder made on the way is private, not only the last one.
    EXPECT_EQ(mode_of(dir / "a"), 0700u);
}

TEST_F(AtomicFileTest, ExistingFoldersKeepTheirModeWhenParentsAreCreated)
{
    ::mkdir((dir / "shared").c_str(), 0755);
    ::chmod((dir / "shared").c_str(), 0755);
    ASSERT_TRUE(atomic_file::write_creating_parent_with_mode(key, dir / "shared" / "own" / "f", "x", 0600));
    EXPECT_EQ(mode_of(dir / "shared"), 0755u);
    EXPECT_EQ(mode_of(dir / "shared" / "own"), 0700u);
}

TEST_F(AtomicFileTest, StaleTemporariesOfAKilledWriterAreRemovedAndNothingElse)
{
    fs::path file = dir / "sim-machine.json";
    ASSERT_TRUE(atomic_file::write(key, file, "kept"));
    for (const char* name : {".sim-machine.json.tmp-AbC123", ".sim-machine.json.tmp-zzzzzz"})
        ASSERT_TRUE(atomic_file::write(key, dir / name, "digest"));
    // Alike but not ours: another file's temporary, a longer suffix, a folder.
    ASSERT_TRUE(atomic_file::write(key, dir / ".other.json.tmp-AbC123", "x"));
    ASSERT_TRUE(atomic_file::write(key, dir / ".sim-machine.json.tmp-AbC1234", "x"));
    fs::create_directory(dir / ".sim-machine.json.tmp-folder");

    EXPECT_EQ(atomic_file::remove_stale_temporaries(file), 2u);
    EXPECT_EQ(read(file), "kept");
    EXPECT_TRUE(fs::exists(dir / ".other.json.tmp-AbC123"));
    EXPECT_TRUE(fs::exists(dir / ".sim-machine.json.tmp-AbC1234"));
    EXPECT_TRUE(fs::exists(dir / ".sim-machine.json.tmp-folder"));
    EXPECT_FALSE(fs::exists(dir / ".sim-machine.json.tmp-AbC123"));

    // The sweep of a whole folder takes every file's temporaries, still
    // only names of exactly that shape.
    EXPECT_EQ(atomic_file::remove_stale_temporaries_in(dir), 1u);
    EXPECT_FALSE(fs::exists(dir / ".other.json.tmp-AbC123"));
    EXPECT_TRUE(fs::exists(dir / ".sim-machine.json.tmp-AbC1234"));
    EXPECT_TRUE(fs::exists(dir / ".sim-machine.json.tmp-folder"));
    EXPECT_EQ(read(file), "kept");
}

TEST_F(AtomicFileTest, NotAFilePathIsRefused)
{
    EXPECT_FALSE(atomic_file::write(key, dir / "", "x"));
}

// A pipe (like a device such as /dev/null) is left as it is: replacing it
// with a plain file would break every program that uses it.
TEST_F(AtomicFileTest, APipeOrDeviceIsNeverReplaced)
{
    const fs::path pipe = dir / "pipe";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    auto written = atomic_file::write(key, pipe, "x");
    ASSERT_FALSE(written);
    EXPECT_NE(written.error().text.find("not a regular file"), std::string::npos) << written.error().text;
    EXPECT_TRUE(fs::is_fifo(pipe));
    EXPECT_EQ(entries(), 1u);
}

// A file kept elsewhere and linked into place (a dotfiles folder) stays
// linked: the file the link leads to gets the new content, written beside
// itself, and keeps its mode; every link on the way stays as it was.
TEST_F(AtomicFileTest, ALinkedFileIsWrittenWhereTheLinkLeads)
{
    const fs::path dotfiles = dir / "dotfiles";
    const fs::path config = dir / "config";
    fs::create_directories(dotfiles);
    fs::create_directories(config);
    const fs::path target = dotfiles / "settings.json";
    struct Case {
        std::string name;
        // Makes `config/settings.json` lead to `target`.
        std::function<void()> link;
        std::vector<fs::path> links;
    };
    const Case cases[] = {
        {"an absolute link", [&] { fs::create_symlink(target, config / "settings.json"); }, {config / "settings.json"}},
        {"a relative link", [&] { fs::create_symlink("../dotfiles/settings.json", config / "settings.json"); },
         {config / "settings.json"}},
        {"a link to a link",
         [&] {
             fs::create_symlink(target, dir / "middle.json");
             fs::create_symlink("../middle.json", config / "settings.json");
         },
         {config / "settings.json", dir / "middle.json"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(atomic_file::write_with_mode(key, target, "old", 0600));
        c.link();
        std::vector<fs::path> leads;
        for (const auto& link : c.links)
            leads.push_back(fs::read_symlink(link));

        ASSERT_TRUE(atomic_file::write(key, config / "settings.json", "new"));
        EXPECT_EQ(read(target), "new");
        EXPECT_EQ(mode_of(target), 0600u);
        for (std::size_t i = 0; i < c.links.size(); ++i) {
            EXPECT_TRUE(fs::is_symlink(c.links[i])) << c.links[i];
            EXPECT_EQ(fs::read_symlink(c.links[i]), leads[i]);
        }
        // The temporary file stood beside the target; none is left anywhere.
        EXPECT_EQ(std::distance(fs::directory_iterator(dotfiles), {}), 1);
        EXPECT_EQ(std::distance(fs::directory_iterator(config), {}), 1);

        ASSERT_TRUE(atomic_file::write_with_mode(key, config / "settings.json", "secret", 0640));
        EXPECT_EQ(mode_of(target), 0640u);
        EXPECT_EQ(read(config / "settings.json"), "secret");
        for (const auto& link : c.links)
            fs::remove(link);
    }
}

// A link that leads nowhere is not replaced by a file of its own (the file
// the user keeps would go on holding the old content, unnoticed): the write
// is refused in words and nothing is made.
TEST_F(AtomicFileTest, ALinkThatLeadsNowhereIsRefusedInWords)
{
    const fs::path file = dir / "settings.json";
    const struct {
        std::string name;
        std::function<void()> link;
        std::string said;
    } cases[] = {
        {"missing target", [&] { fs::create_symlink(dir / "gone" / "settings.json", file); }, "which does not exist"},
        {"a circle",
         [&] {
             fs::create_symlink(dir / "other.json", file);
             fs::create_symlink(file, dir / "other.json");
         },
         "which leads round in a circle"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.link();
        const auto before = entries();
        auto written = atomic_file::write(key, file, "new");
        ASSERT_FALSE(written);
        EXPECT_NE(written.error().text.find("is a link to"), std::string::npos) << written.error().text;
        EXPECT_NE(written.error().text.find(c.said), std::string::npos) << written.error().text;
        EXPECT_NE(written.error().text.find("the link was left as it is"), std::string::npos) << written.error().text;
        EXPECT_TRUE(fs::is_symlink(file));
        EXPECT_EQ(entries(), before);
        EXPECT_FALSE(fs::exists(dir / "gone"));
        for (const auto& entry : fs::directory_iterator(dir))
            fs::remove(entry.path());
    }
}

// A writer killed at any moment leaves the old or the new content, never a
// mix, and the temporary file is never visible under the target's name.
TEST_F(AtomicFileTest, KilledWriterLeavesOldOrNewContent)
{
    fs::path file = dir / "doc";
    const std::string old_content(1 << 20, 'o');
    const std::string new_content(1 << 20, 'n');
    ASSERT_TRUE(atomic_file::write(key, file, old_content));

    for (int attempt = 0; attempt < 20; ++attempt) {
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            for (;;) {
                (void)atomic_file::write(key, file, new_content);
                (void)atomic_file::write(key, file, old_content);
            }
        }
        ::usleep(static_cast<useconds_t>(1000 + attempt * 700));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        std::string now = read(file);
        EXPECT_TRUE(now == old_content || now == new_content) << "attempt " << attempt;
    }
}

TEST(AtomicFileModeFromTheStart, TemporaryFileIsNeverWiderThanOwnerOnly)
{
    // mkostemp opens 0600 and fchmod runs before the first byte; a process
    // umask of 0 must not widen that window.
    mode_t previous = ::umask(0);
    char pattern[] = "/tmp/atomic-file-umask-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    fs::path file = fs::path(pattern) / "secret";
    ASSERT_TRUE(atomic_file::write_with_mode(key, file, "pin", 0600));
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ::umask(previous);
    fs::remove_all(pattern);
}

// A file kept inside a folder stays inside it: a link on the way that
// leads out, made at any level and at any time, refuses the write and
// leaves the outside as it was.
TEST_F(AtomicFileTest, WriteWithinNeverFollowsALinkOutOfTheRoot)
{
    const fs::path root = dir / "root";
    const fs::path file = root / "var/lib/vesk/health.json";
    fs::create_directories(file.parent_path());
    ASSERT_TRUE(atomic_file::write_within(key, root, file, "first", 0600));
    EXPECT_EQ(read(file), "first");
    EXPECT_EQ(mode_of(file), 0600u);

    for (const char* level : {"var", "var/lib", "var/lib/vesk"}) {
        SCOPED_TRACE(level);
        vesk::testing::TempDir outside;
        fs::rename(root / level, outside.path() / "moved");
        fs::create_symlink(outside.path() / "moved", root / level);
        auto written = atomic_file::write_within(key, root, file, "second", 0600);
        ASSERT_FALSE(written);
        EXPECT_NE(written.error().text.find("leads out of"), std::string::npos) << written.error().text;
        EXPECT_EQ(read(outside.path() / "moved" / fs::path("var/lib/vesk").lexically_relative(level) / "health.json"),
                  "first");
        fs::remove(root / level);
        fs::rename(outside.path() / "moved", root / level);
    }

    // A link that stays inside the root is followed.
    fs::rename(root / "var/lib", root / "lib");
    fs::create_symlink("../lib", root / "var/lib");
    ASSERT_TRUE(atomic_file::write_within(key, root, file, "third", 0600));
    EXPECT_EQ(read(root / "lib/vesk/health.json"), "third");

    // The file itself, when a link, stays a link: the file it leads to inside
    // the root gets the content; one that leads out of the root, or nowhere,
    // is refused in words and left as it is.
    fs::create_directories(root / "dotfiles");
    fs::rename(root / "lib/vesk/health.json", root / "dotfiles/health.json");
    vesk::testing::TempDir outside;
    const struct {
        std::string name;
        fs::path leads_to;
        std::string said; // empty: written
    } links[] = {
        {"absolute, inside", root / "dotfiles/health.json", ""},
        {"relative, inside", "../../dotfiles/health.json", ""},
        {"absolute, out of the root", outside.path() / "target", "lies outside"},
        {"relative, out of the root", "../../../outside.json", "lies outside"},
        {"inside, to nothing", root / "dotfiles/gone.json", "which does not exist"},
    };
    for (const auto& link : links) {
        SCOPED_TRACE(link.name);
        fs::remove(root / "lib/vesk/health.json");
        fs::create_symlink(link.leads_to, root / "lib/vesk/health.json");
        auto written = atomic_file::write_within(key, root, file, link.name, 0600);
        EXPECT_TRUE(fs::is_symlink(root / "lib/vesk/health.json"));
        EXPECT_EQ(fs::read_symlink(root / "lib/vesk/health.json"), link.leads_to);
        if (link.said.empty()) {
            ASSERT_TRUE(written) << written.error().text;
            EXPECT_EQ(read(root / "dotfiles/health.json"), link.name);
        } else {
            ASSERT_FALSE(written);
            EXPECT_NE(written.error().text.find(link.said), std::string::npos) << written.error().text;
            EXPECT_NE(written.error().text.find("the link was left as it is"), std::string::npos);
        }
    }
    EXPECT_FALSE(fs::exists(outside.path() / "target"));
    EXPECT_FALSE(fs::exists(dir / "outside.json"));
    EXPECT_FALSE(fs::exists(root / "dotfiles/gone.json"));

    // Outside the root, or with "/" as the root, it is a plain atomic write.
    ASSERT_TRUE(atomic_file::write_within(key, root, dir / "beside.json", "plain", 0644));
    EXPECT_EQ(read(dir / "beside.json"), "plain");
    ASSERT_TRUE(atomic_file::write_within(key, "/", dir / "slash.json", "plain", 0644));
    EXPECT_EQ(mode_of(dir / "slash.json"), 0644u);
}

} // namespace

#ifndef NDEBUG
namespace {

// Every entry that writes, removes or makes a file asks first: on the
// interface thread it ends the process with its name, before anything on
// disk changed.
TEST_F(AtomicFileTest, EveryWriteOnTheInterfaceThreadEndsTheProcessNamingIt)
{
    // Forked where it stands, so the child works in this test's own folder.
    GTEST_FLAG_SET(death_test_style, "fast");
    const fs::path file = dir / "settings.json";
    const fs::path folder = dir / "made";
    const struct {
        std::string_view call;
        std::function<void()> attempt;
    } cases[] = {
        {"atomic_file::write", [&] { (void)atomic_file::write(key, file, "{}"); }},
        {"atomic_file::write", [&] { (void)atomic_file::write_with_mode(key, file, "{}", 0600); }},
        {"atomic_file::write", [&] { (void)atomic_file::write_creating_parent_with_mode(key, folder / "a.json", "{}", 0600); }},
        {"atomic_file::write_within", [&] { (void)atomic_file::write_within(key, dir, file, "{}", 0600); }},
        {"atomic_file::remove_within", [&] { (void)atomic_file::remove_within(dir, dir / "kept"); }},
        {"atomic_file::create_private_folders", [&] { (void)atomic_file::create_private_folders(folder); }},
        {"atomic_file::remove_stale_temporaries", [&] { (void)atomic_file::remove_stale_temporaries_in(dir); }},
    };
    ASSERT_TRUE(atomic_file::write(key, dir / "kept", "kept"));
    for (const auto& c : cases) {
        EXPECT_DEATH(
            {
                vesk::InterfaceThreadMark interface_thread;
                c.attempt();
            },
            std::string(c.call) + " .* would block the interface thread")
            << c.call;
        EXPECT_FALSE(fs::exists(file)) << c.call;
        EXPECT_FALSE(fs::exists(folder)) << c.call;
        EXPECT_EQ(read(dir / "kept"), "kept") << c.call;
    }
    // Off the interface thread the same calls go ahead.
    ASSERT_TRUE(atomic_file::write(key, file, "{}"));
}

} // namespace
#endif
