/*
 * Tests changing a JSON file through a decision function. change_json_file takes the file's lock,
 * hands the stored document to the decision and writes the result if it differs; the tests vary
 * these steps in turn. Its result has two layers: whether the change was accepted, and inside that
 * whether the file was written. After refusals the stored bytes are compared to show that nothing
 * was touched.
 */
#include "settings_store/stored_file.hpp"

#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/stat.h>

#include "base/interface_thread.hpp"
#include "base/read_file.hpp"
#include "test_support.hpp"

namespace stored_file_test {

namespace fs = std::filesystem;
using nlohmann::ordered_json;
using settings_store::testing::TempDir;

void store_text(const fs::path& p, const std::string& text)
{
    std::ofstream(p, std::ios::binary) << text;
}

class StoredFileTest : public ::testing::Test {
protected:
    TempDir dir;
    fs::path file() const { return dir.path() / "store" / "shortcuts.json"; }
    std::string content() const { return vesk::read_file(file()).value(); }

    // Builds a decision that stores value under key, adding or overwriting it. Both are moved into
    // the closure, so the decision stays valid after this call returns.
    static settings_store::DecideDocument set(std::string key, ordered_json value)
    {
        return [key = std::move(key), value = std::move(value)](ordered_json& document) -> vesk::Status {
            document[key] = value;
            return {};
        };
    }
};

// A change touches the members it names; what another program stored, in
// and around them, stays in its place.
TEST_F(StoredFileTest, AChangeKeepsWhatItDoesNotKnowInItsPlace)
{
    fs::create_directories(file().parent_path());
    store_text(file(), R"({"zz.newer":{"keep":[1,2]},"ours":1,"tail":"t"})");

    auto written = settings_store::change_json_file(file(), set("ours", 2));
    ASSERT_TRUE(written) << written.error().text;
    EXPECT_TRUE(*written);
    // Parsed and dumped again so that layout in the file does not matter, while ordered_json still
    // shows the member order.
    EXPECT_EQ(ordered_json::parse(content()).dump(), R"({"zz.newer":{"keep":[1,2]},"ours":2,"tail":"t"})");
}

TEST_F(StoredFileTest, AChangeOfNothingLeavesTheFileUntouched)
{
    fs::create_directories(file().parent_path());
    // The space after the colon is a layout detail that a parse and compact dump would lose, so
    // equal bytes afterwards show the file was not rewritten.
    const std::string stored = "{\"ours\": 2}";
    store_text(file(), stored);

    auto written = settings_store::change_json_file(file(), set("ours", 2));
    ASSERT_TRUE(written);
    EXPECT_FALSE(*written);
    EXPECT_EQ(content(), stored);
}

// A file that does not read is never rewritten, whatever the change; the
// refusal names it. A missing or blank file is an empty document.
TEST_F(StoredFileTest, WhatTheFileHoldsDecidesWhetherItMayBeChanged)
{
    struct Case {
        const char* name;
        std::optional<std::string> stored;
        bool accepted;
        const char* refusal;
    };
    const Case cases[] = {
        {"missing", std::nullopt, true, ""},
        {"blank", "  \n", true, ""},
        {"cut short", R"({"ours":)", false, "shortcuts.json does not read as JSON"},
        {"an array", "[1,2]", false, "shortcuts.json does not hold a JSON object"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the folder so a case does not see files left by the one before; it is then made
        // again because store_text cannot create it.
        fs::remove_all(file().parent_path());
        fs::create_directories(file().parent_path());
        if (c.stored)
            store_text(file(), *c.stored);

        auto written = settings_store::change_json_file(file(), set("ours", 1));
        EXPECT_EQ(written.has_value(), c.accepted);
        if (c.accepted) {
            EXPECT_EQ(ordered_json::parse(content())["ours"], 1);
        } else {
            EXPECT_NE(written.error().text.find(c.refusal), std::string::npos) << written.error().text;
            EXPECT_EQ(content(), *c.stored);
        }
    }
}

TEST_F(StoredFileTest, ARefusalOfTheDecisionWritesNothing)
{
    fs::create_directories(file().parent_path());
    store_text(file(), R"({"ours":1})");
    // The decision alters the document before it refuses, which shows that its half-done work
    // stays in memory and is dropped.
    auto written = settings_store::change_json_file(file(), [](ordered_json& document) -> vesk::Status {
        document["ours"] = 5;
        return vesk::fail("five is not offered");
    });
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().text, "five is not offered");
    EXPECT_EQ(content(), R"({"ours":1})");
}

// Another holder of the lock is waited for a bounded time, then the change
// is refused in words and nothing is decided or written.
TEST_F(StoredFileTest, AHeldLockRefusesInWordsAndDecidesNothing)
{
    fs::create_directories(file().parent_path());
    store_text(file(), R"({"ours":1})");
    // held stays in scope to the end of the test, so the change below meets a lock that is not
    // released during its 20 ms wait. The second take conflicts although it comes from the same
    // process.
    auto held = settings_store::lock_document(file());
    ASSERT_TRUE(held);

    bool decided = false;
    auto written = settings_store::change_json_file(
        file(),
        [&](ordered_json&) -> vesk::Status {
            decided = true;
            return {};
        },
        settings_store::StoredFileRules{.wait = std::chrono::milliseconds(20), .size_limit = 1 << 20, .mode = std::nullopt});
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().text, "shortcuts.json is being changed by another program; nothing was changed, try again");
    EXPECT_FALSE(decided);
    EXPECT_EQ(content(), R"({"ours":1})");
}

TEST_F(StoredFileTest, ASensitiveFileIsWrittenOwnerOnly)
{
    ASSERT_TRUE(settings_store::change_json_file(file(), set("ours", 1), settings_store::StoredFileRules{.wait = settings_store::document_lock_wait, .size_limit = 1 << 20, .mode = 0600}));
    struct stat info {};
    ASSERT_EQ(::stat(file().c_str(), &info), 0);
    // st_mode also carries the file type, so the mask keeps the nine permission bits; 0600 is read
    // and write for the owner and nothing for group or others.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST(StoredFileDeathTest, NeitherAChangeNorAReadIsMadeOnTheInterfaceThread)
{
    TempDir dir;
    const fs::path file = dir.path() / "shortcuts.json";
    // EXPECT_DEATH runs its block in a child process, so this mark does not reach the second
    // check, which sets its own.
    EXPECT_DEATH(
        {
            vesk::InterfaceThreadMark mark;
            (void)settings_store::change_json_file(file, [](ordered_json&) -> vesk::Status { return {}; });
        },
        "settings_store::change_json_file .*shortcuts.json would block the interface thread");
    EXPECT_DEATH(
        {
            vesk::InterfaceThreadMark mark;
            (void)settings_store::read_json_file(file);
        },
        "settings_store::read_json_file .*shortcuts.json would block the interface thread");
}

} // namespace stored_file_test
