#include "desktop_policy/default_apps.hpp"

#include <fstream>
#include <gtest/gtest.h>
#include <regex>

#include "base/read_file.hpp"
#include "temp_dir.hpp"

namespace {

using namespace desktop_policy;

TEST(ResourceKind, IdentifiersLabelsAndRefusals)
{
    struct Case {
        std::optional<ResourceKind> kind;
        const char* identifier;
        const char* label;
    };
    const Case cases[] = {
        {ResourceKind::extension(".PDF"), "ext:pdf", ".pdf files"},
        {ResourceKind::extension("tar.gz"), "ext:tar.gz", ".tar.gz files"},
        {ResourceKind::mime("text/plain"), "mime:text:plain", "text/plain content"},
        {ResourceKind::mime("application/vnd.oasis.opendocument.text"), "mime:application:vnd.oasis.opendocument.text",
         "application/vnd.oasis.opendocument.text content"},
        {ResourceKind::scheme("MailTo"), "scheme:mailto", "mailto: links"},
    };
    const std::regex key_chars("[A-Za-z0-9._-]+");
    for (const auto& c : cases) {
        ASSERT_TRUE(c.kind) << c.identifier;
        EXPECT_EQ(c.kind->identifier(), c.identifier);
        EXPECT_EQ(c.kind->display_label(), c.label);
        EXPECT_EQ(ResourceKind::parse(c.identifier), c.kind);
        auto key = c.kind->identifier();
        std::replace(key.begin(), key.end(), ':', '.');
        EXPECT_TRUE(std::regex_match(key, key_chars)) << key;
    }
    for (auto refused : {ResourceKind::extension(""), ResourceKind::extension("a b"), ResourceKind::mime("text"),
                         ResourceKind::mime("a/b/c"), ResourceKind::mime("image/svg+xml"), ResourceKind::scheme("git+ssh"),
                         ResourceKind::scheme("9p"), ResourceKind::parse("ext:.pdf"), ResourceKind::parse("font:x")})
        EXPECT_FALSE(refused);
}

TEST(ResourceKind, TotalOrder)
{
    auto pdf = *ResourceKind::extension("pdf");
    auto txt = *ResourceKind::extension("txt");
    auto plain = *ResourceKind::mime("text/plain");
    auto http = *ResourceKind::scheme("http");
    EXPECT_LT(pdf, txt);
    EXPECT_LT(txt, plain);
    EXPECT_LT(plain, http);
    EXPECT_EQ(pdf, *ResourceKind::extension("PDF"));
}

std::vector<AppCandidate> candidates()
{
    return {
        {"org.example.Reader", "Reader", {*ResourceKind::extension("pdf")}},
        {"org.example.Office", "Office", {*ResourceKind::extension("pdf"), *ResourceKind::mime("text/plain")}},
        {"org.example.Mail", "Mail", {*ResourceKind::scheme("mailto")}},
    };
}

TEST(DefaultAppResolver, WorkspaceThenPersonalThenFirstCandidate)
{
    auto pdf = *ResourceKind::extension("pdf");
    auto cs = candidates();
    PersonalDefaults personal;
    EXPECT_EQ(DefaultAppResolver::resolve(pdf, cs, personal, std::nullopt), "org.example.Reader");
    ASSERT_TRUE(personal.set(pdf, "org.example.Office", cs));
    EXPECT_EQ(DefaultAppResolver::resolve(pdf, cs, personal, std::nullopt), "org.example.Office");
    EXPECT_EQ(DefaultAppResolver::resolve(pdf, cs, personal, "org.example.Reader"), "org.example.Reader");
    // A workspace choice that cannot open the kind is not taken.
    EXPECT_EQ(DefaultAppResolver::resolve(pdf, cs, personal, "org.example.Mail"), "org.example.Office");
    // A personal choice stands even where that application is not installed.
    std::vector<AppCandidate> elsewhere = {cs[0]};
    EXPECT_EQ(DefaultAppResolver::resolve(pdf, elsewhere, personal, std::nullopt), "org.example.Office");
    EXPECT_EQ(DefaultAppResolver::resolve(*ResourceKind::extension("odt"), cs, personal, std::nullopt), std::nullopt);
}

TEST(PersonalDefaults, SetRefusesPairsNoCandidateOffers)
{
    PersonalDefaults personal;
    auto cs = candidates();
    EXPECT_EQ(personal.set(*ResourceKind::scheme("mailto"), "org.example.Reader", cs).error().text,
              "org.example.Reader does not open mailto: links");
    EXPECT_FALSE(personal.set(*ResourceKind::extension("pdf"), "org.example.Missing", cs));
    EXPECT_TRUE(personal.choices().empty());
}

TEST(PersonalDefaults, SaveLoadAndUnreadableFile)
{
    desktop_policy::testing::TempDir dir;
    desktop_policy::testing::ScopedEnv xdg("XDG_CONFIG_HOME", dir.path().string());
    EXPECT_TRUE(PersonalDefaults::load().choices().empty());
    auto personal = PersonalDefaults::load();
    auto cs = candidates();
    ASSERT_TRUE(personal.set(*ResourceKind::mime("text/plain"), "org.example.Office", cs));
    ASSERT_TRUE(personal.set(*ResourceKind::scheme("mailto"), "org.example.Mail", cs));
    ASSERT_TRUE(personal.save());
    auto loaded = PersonalDefaults::load();
    EXPECT_EQ(loaded.choices(), personal.choices());
    EXPECT_EQ(loaded.lookup(*ResourceKind::scheme("mailto")), "org.example.Mail");

    const std::string broken = R"({"defaults":{"ext:pdf":"a","ext:pdf":"b"}})";
    std::ofstream(*PersonalDefaults::path()) << broken;
    auto refused = PersonalDefaults::load();
    EXPECT_TRUE(refused.load_error());
    EXPECT_TRUE(refused.choices().empty());
    EXPECT_FALSE(refused.save());
    EXPECT_EQ(vesk::read_file(*PersonalDefaults::path()).value(), broken);
}

} // namespace
