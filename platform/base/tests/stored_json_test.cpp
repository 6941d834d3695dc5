#include "base/stored_json.hpp"

#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "base/testing/temp_dir.hpp"

namespace {

std::string nested(std::size_t depth)
{
    return std::string(depth, '[') + std::string(depth, ']');
}

struct NestingCase {
    std::string text;
    bool accepted;
};

TEST(StoredJsonNesting, CountsOnlyBracketsOutsideStrings)
{
    const NestingCase cases[] = {
        {nested(128), true},
        {nested(129), false},
        {"{\"a\":" + nested(127) + "}", true},
        {"{\"a\":" + nested(128) + "}", false},
        // Brackets and escaped quotes inside strings are text, not nesting.
        {"[\"" + std::string(500, '[') + "\"]", true},
        {"[\"\\\"" + std::string(500, '{') + "\"]", true},
        {nested(100000), false},
        {"", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(vesk::check_json_nesting(c.text).has_value(), c.accepted) << c.text.substr(0, 40);
}

TEST(StoredJsonNesting, RefusesADeepFileAndLeavesIt)
{
    vesk::testing::TempDir dir;
    const auto path = dir.path() / "accounts.json";
    const std::string deep = nested(100000);
    std::ofstream(path) << deep;

    auto read = vesk::read_stored_json(path, 1u << 20);
    ASSERT_FALSE(read);
    EXPECT_NE(read.error().text.find("nested deeper than 128 levels"), std::string::npos) << read.error().text;
    EXPECT_NE(read.error().text.find("left as it is"), std::string::npos);
    EXPECT_EQ(std::filesystem::file_size(path), deep.size());
}

TEST(StoredJsonNesting, RefusesAFilePastItsSizeLimit)
{
    vesk::testing::TempDir dir;
    const auto path = dir.path() / "big.json";
    std::ofstream(path) << std::string(2048, ' ') << "{}";
    EXPECT_FALSE(vesk::read_stored_json(path, 1024));
    EXPECT_TRUE(vesk::read_stored_json(path, 4096));
}

} // namespace
