/*
 * Exercises the settings document: where it lies, how one section is replaced, and when the
 * document is refused. The path comes from XDG_CONFIG_HOME or HOME, set for one scope at a time.
 * Section updates are checked by reading the file back, so that the other members, their order
 * and, on refusal, the raw bytes can be compared. Most tests pass the path to the _at functions;
 * the last goes through the environment to the same file.
 */
#include "settings_store/settings_store.hpp"

#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "base/interface_thread.hpp"
#include "base/read_file.hpp"
#include "settings_store/document_lock.hpp"
#include "test_support.hpp"

namespace {

namespace fs = std::filesystem;
using nlohmann::ordered_json;
using settings_store::testing::ScopedEnv;
using settings_store::testing::TempDir;

void write_text(const fs::path& p, const std::string& text)
{
    // The temporary stream truncates the file and closes at the end of the statement. It neither
    // makes folders nor reports failure, so the parent folder must exist first.
    std::ofstream(p, std::ios::binary) << text;
}

TEST(SettingsStoreRoot, FollowsXdgConfigHomeThenHome)
{
    {
        ScopedEnv xdg("XDG_CONFIG_HOME", "/x/config");
        ScopedEnv home("HOME", "/home/ann");
        EXPECT_EQ(settings_store::config_root(), fs::path("/x/config/vesk"));
        EXPECT_EQ(settings_store::settings_path(), fs::path("/x/config/vesk/settings.json"));
    }
    {
        // A relative XDG_CONFIG_HOME is not a valid base directory.
        ScopedEnv xdg("XDG_CONFIG_HOME", "relative");
        ScopedEnv home("HOME", "/home/ann");
        EXPECT_EQ(settings_store::config_root(), fs::path("/home/ann/.config/vesk"));
    }
    {
        ScopedEnv xdg("XDG_CONFIG_HOME", std::nullopt);
        ScopedEnv home("HOME", std::nullopt);
        EXPECT_EQ(settings_store::config_root(), std::nullopt);
        EXPECT_EQ(settings_store::settings_path(), std::nullopt);
        EXPECT_EQ(settings_store::update_section("x", 1).error().text, "no config dir");
    }
}

// GoogleTest builds a new fixture, and so a new TempDir, for each test. The vesk subfolder is left
// unmade: tests that write the file directly create it, the others rely on the update to do so.
class SettingsDocumentTest : public ::testing::Test {
protected:
    TempDir dir;
    fs::path file() const { return dir.path() / "vesk" / "settings.json"; }
    std::string content() const { return vesk::read_file(file()).value(); }
};

TEST_F(SettingsDocumentTest, UpdateKeepsOtherMembersInTheirOrder)
{
    fs::create_directories(file().parent_path());
    write_text(file(), R"({"zeta":{"a":1},"version":1,"notifications":{"do_not_disturb":true},"alpha":[1,2]})");

    // The section is replaced whole, not merged: do_not_disturb is gone afterwards. It keeps its
    // third place, while continuity, new to the document, goes to the end.
    ASSERT_TRUE(settings_store::update_section_at(file(), "notifications", ordered_json{{"show_banners", false}}));
    ASSERT_TRUE(settings_store::update_section_at(file(), "continuity", ordered_json{{"enabled", true}}));

    auto doc = settings_store::load_at(file()).value();
    std::vector<std::string> keys;
    for (auto& [k, v] : doc.items())
        keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"zeta", "version", "notifications", "alpha", "continuity"}));
    EXPECT_EQ(doc["zeta"], ordered_json({{"a", 1}}));
    EXPECT_EQ(doc["notifications"], ordered_json({{"show_banners", false}}));
    EXPECT_EQ(doc["alpha"], ordered_json({1, 2}));
}

#ifndef NDEBUG
// The document's lock is a file lock: taken on the interface thread it ends
// the process with its name, before its folder or lock file is made.
TEST_F(SettingsDocumentTest, TheLockTakenOnTheInterfaceThreadEndsTheProcessNamingIt)
{
    // Forked where it stands, so the child works in this test's own folder.
    GTEST_FLAG_SET(death_test_style, "fast");
    // The mark is made inside the forked child, so this process stays unmarked and can take the
    // same lock below.
    EXPECT_DEATH(
        {
            vesk::InterfaceThreadMark interface_thread;
            (void)settings_store::lock_document(file());
        },
        "settings_store::lock_document .*settings.json would block the interface thread");
    EXPECT_FALSE(fs::exists(file().parent_path()));
    EXPECT_TRUE(settings_store::lock_document(file()).has_value());
}
#endif

TEST_F(SettingsDocumentTest, MissingDocumentAndFolderStartEmpty)
{
    ASSERT_TRUE(settings_store::update_section_at(file(), "locale", ordered_json{{"time_format", "24h"}}));
    EXPECT_EQ(settings_store::load_at(file()).value(), ordered_json::parse(R"({"locale":{"time_format":"24h"}})"));
    EXPECT_EQ(content().back(), '\n');
}

TEST_F(SettingsDocumentTest, UnreadableDocumentIsRefusedAndKept)
{
    const std::string cases[] = {
        R"({"appearance":{"theme":"dark"},)", // truncated
        R"([1,2,3])",                         // not an object
        "\xff\xfe{}",                         // not UTF-8
    };
    fs::create_directories(file().parent_path());
    for (const auto& text : cases) {
        write_text(file(), text);
        auto result = settings_store::update_section_at(file(), "notifications", ordered_json::object());
        EXPECT_FALSE(result) << text;
        EXPECT_EQ(content(), text);
        // load_at may refuse the text or return a value that is not an object, as [1,2,3] could
        // give; what it must not do is yield an object.
        EXPECT_FALSE(settings_store::load_at(file()).has_value() && settings_store::load_at(file())->is_object()) << text;
    }
}

// A document far past the size the application keeps is refused unread,
// and left as it is by a section update.
TEST_F(SettingsDocumentTest, AnOversizedDocumentIsRefusedUnread)
{
    fs::create_directories(file().parent_path());
    write_text(file(), R"({"input":{"tap_to_click":true},"pad":")");
    // Grows the file to 50 * 1048576 = 52428800 bytes, padded with zeros. The text would not parse
    // either, so the search for "larger than" below shows that size was the reason.
    fs::resize_file(file(), 50u << 20);
    auto loaded = settings_store::load_at(file());
    ASSERT_FALSE(loaded);
    EXPECT_NE(loaded.error().text.find("larger than"), std::string::npos) << loaded.error().text;
    EXPECT_FALSE(settings_store::update_section_at(file(), "input", ordered_json::object()));
    EXPECT_EQ(fs::file_size(file()), 50u << 20);
}

TEST_F(SettingsDocumentTest, LoadSectionThroughTheStoreRoot)
{
    // Makes the store root resolve to the vesk folder inside dir, so load_section and
    // update_section work on the file that file() names.
    ScopedEnv xdg("XDG_CONFIG_HOME", dir.path().string());
    // A document that does not exist yet gives a null section, not an error.
    EXPECT_TRUE(settings_store::load_section("continuity").value().is_null());
    ASSERT_TRUE(settings_store::update_section("continuity", ordered_json{{"audit", ordered_json::array()}}));
    EXPECT_EQ(settings_store::load_section("continuity").value(), ordered_json({{"audit", ordered_json::array()}}));
    EXPECT_TRUE(fs::exists(file()));
}

} // namespace
