// A change of one section copies every other member of settings.json as it
// was stored, byte for byte, and writes only what changed; a change that
// would leave a document Settings cannot read back is refused.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include "base/json/value.hpp"
#include "prefs/member_splice.hpp"
#include "prefs/prefs.hpp"

namespace {

using namespace settings::prefs;
namespace fs = std::filesystem;

TEST(TopLevelMembers, FindsEachMemberAsWrittenOrRefusesAnotherShape)
{
    struct Case {
        std::string_view text;
        std::vector<std::pair<std::string_view, std::string_view>> members; // empty with `object` false: refused
        bool object;
    };
    const Case cases[] = {
        {"{}", {}, true},
        {" \n{ }\n", {}, true},
        {R"({"a":1,"b" : [1, {"c": "}]"}] ,"d":null})", {{R"("a")", "1"}, {R"("b")", R"([1, {"c": "}]"}])"}, {R"("d")", "null"}}, true},
        {"{\n  \"q\\\"{\": \"x\\\\\",\n  \"n\": -1.5e3\n}", {{R"("q\"{")", R"("x\\")"}, {R"("n")", "-1.5e3"}}, true},
        {"[1, 2]", {}, false},
        {R"({"a":1} trailing)", {}, false},
        {R"({"a":{"b":1})", {}, false},
    };
    for (const auto& c : cases) {
        auto members = detail::top_level_members(c.text);
        ASSERT_EQ(members.has_value(), c.object) << c.text;
        if (!members)
            continue;
        ASSERT_EQ(members->size(), c.members.size()) << c.text;
        for (std::size_t i = 0; i < members->size(); ++i) {
            EXPECT_EQ((*members)[i].name, c.members[i].first) << c.text;
            EXPECT_EQ((*members)[i].value, c.members[i].second) << c.text;
        }
    }
}

class LargeDocument : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_ = fs::temp_directory_path() / ("vesk-splice-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        path_ = dir_ / "settings.json";
    }
    void TearDown() override { fs::remove_all(dir_); }

    void write(std::string_view text) { std::ofstream(path_, std::ios::binary) << text; }
    std::string read() const
    {
        std::ifstream in(path_, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
    auto contrast(bool on)
    {
        return write_members(path_, MemberChanges<AppearancePrefs>{}.set(&AppearancePrefs::high_contrast, on));
    }

    fs::path dir_;
    fs::path path_;
};

// Another program's members, written compactly, stay as they were through
// changes of ours, and the document reads as the changes left it.
TEST_F(LargeDocument, AChangeKeepsEveryOtherMemberAsStored)
{
    const std::string other = R"({"list":[1,2,{"x":"a\"b}"}],"note":"kept"})";
    write(R"({"zz_other":)" + other + R"(,"appearance":{"theme":"Dark","high_contrast":false},"tail":[ ]})");
    for (bool on : {true, false, true}) {
        ASSERT_TRUE(contrast(on).has_value());
        const std::string text = read();
        EXPECT_NE(text.find("\"zz_other\": " + other + ",\n"), std::string::npos) << text;
        EXPECT_NE(text.find("\"tail\": [ ]"), std::string::npos) << text;
        auto document = vesk::json::parse(text);
        ASSERT_TRUE(document.has_value()) << text;
        EXPECT_EQ(*document->find("zz_other"), *vesk::json::parse(other));
        EXPECT_EQ(load_at(path_).appearance.high_contrast, on);
        EXPECT_EQ(load_at(path_).appearance.theme, "Dark");
    }
    // Written once in the layout of a change, the document stays the same
    // size through a change back and forth.
    const auto size = read().size();
    ASSERT_TRUE(contrast(false).has_value());
    ASSERT_TRUE(contrast(true).has_value());
    EXPECT_EQ(read().size(), size);
}

// A document just under the size Settings reads, which the change would
// take past it, is left as it is: written, it would refuse every later
// reading and change.
TEST_F(LargeDocument, AChangeThatWouldOutgrowWhatIsReadIsRefused)
{
    const std::string head = R"({"zz_other":")";
    const std::string tail = R"("})";
    const std::string stored = head + std::string((4u << 20) - head.size() - tail.size() - 8, 'a') + tail;
    write(stored);
    auto written = contrast(true);
    ASSERT_FALSE(written.has_value());
    EXPECT_NE(written.error().text.find("left as it is"), std::string::npos) << written.error().text;
    EXPECT_EQ(read(), stored);
}

} // namespace
