/*
 * Checks where window state is stored, that a saved size reads back, and that damaged content
 * counts as no state at all. The fixture notes both environment variables before each test and
 * puts them back afterwards, so the tests can set them freely.
 */
#include "vesk_ui/persist.hpp"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "base/testing/temp_dir.hpp"

namespace vesk_ui::persist {
namespace {

namespace fs = std::filesystem;

class PersistTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* name : {"XDG_STATE_HOME", "HOME"}) {
            const char* value = std::getenv(name);
            // An unset variable is kept as nullopt, apart from one set to an empty string, so
            // TearDown can unset it again.
            saved.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
        }
    }
    void TearDown() override
    {
        for (const auto& [name, value] : saved) {
            if (value)
                ::setenv(name, value->c_str(), 1);
            else
                ::unsetenv(name);
        }
    }
    vesk::testing::TempDir temp_;
    // Initialised from temp_, so it has to stay declared after it.
    fs::path root = temp_.path();
    std::vector<std::pair<const char*, std::optional<std::string>>> saved;
};

TEST_F(PersistTest, StateFolderFollowsTheEnvironment)
{
    ::setenv("XDG_STATE_HOME", "/state", 1);
    ::setenv("HOME", "/home/u", 1);
    EXPECT_EQ(open("so.vesk.settings")->file(), "/state/vesk/so.vesk.settings/window-state.json");
    ::setenv("XDG_STATE_HOME", "relative", 1);
    // A relative XDG_STATE_HOME is passed over in favour of .local/state under HOME. With HOME
    // gone as well, open has nowhere left and returns nothing.
    EXPECT_EQ(open("so.vesk.settings")->file(), "/home/u/.local/state/vesk/so.vesk.settings/window-state.json");
    ::unsetenv("HOME");
    EXPECT_FALSE(open("so.vesk.settings"));
    ::setenv("XDG_STATE_HOME", "/state", 1);
    // XDG_STATE_HOME is valid again here, so only the id can be the cause of a refusal.
    for (std::string_view bad : {"", "..", "../x", "a/b", "a..b", ".hidden"})
        EXPECT_FALSE(open(bad)) << bad;
}

TEST_F(PersistTest, SavedStateComesBackPrivately)
{
    ::setenv("XDG_STATE_HOME", root.c_str(), 1);
    auto store = open("so.vesk.test");
    ASSERT_TRUE(store);
    EXPECT_EQ(store->load(), std::nullopt);
    ASSERT_TRUE(store->save({1024, 700}));
    EXPECT_EQ(store->load(), (WindowState{1024, 700}));
    struct stat st {};
    ASSERT_EQ(::stat(store->file().c_str(), &st), 0);
    // The mask drops the file type bits; 0600 lets only the owner read and write.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(PersistTest, DamagedFilesReadAsAbsent)
{
    fs::path file = root / "window-state.json";
    Store store(file);
    for (std::string_view text : {"", "{", "[]", R"({"width":10})", R"({"width":-1,"height":5})",
                                  R"({"width":0,"height":5})", R"({"width":99999,"height":5})",
                                  R"({"width":"10","height":5})"}) {
        std::ofstream(file, std::ios::trunc) << text;
        EXPECT_EQ(store.load(), std::nullopt) << text;
    }
}

} // namespace
} // namespace vesk_ui::persist
