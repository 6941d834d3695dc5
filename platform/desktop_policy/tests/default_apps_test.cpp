/*
 * Checks how a kind of resource gets its identifier, how a default application is picked for it,
 * and how a person's choices are kept in a JSON file. Kinds built by the ResourceKind factories
 * feed both the resolver and PersonalDefaults, and candidates() is the shared list of
 * applications. The storage tests work in a temporary directory and write through
 * change_choice_at, whose callback decides what to record once the stored choices have been read.
 * Tests that read back with load() first point XDG_CONFIG_HOME at that directory.
 */
#include "desktop_policy/default_apps.hpp"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <regex>

#include "base/interface_thread.hpp"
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
    // An identifier with its colons turned into dots has to fit this set: "mime:text:plain"
    // becomes "mime.text.plain".
    const std::regex key_chars("[A-Za-z0-9._-]+");
    for (const auto& c : cases) {
        // Stops the test here, because the lines below dereference the optional.
        ASSERT_TRUE(c.kind) << c.identifier;
        EXPECT_EQ(c.kind->identifier(), c.identifier);
        EXPECT_EQ(c.kind->display_label(), c.label);
        // The identifier must read back as an equal kind, since it is the form in which choices
        // are stored.
        EXPECT_EQ(ResourceKind::parse(c.identifier), c.kind);
        auto key = c.kind->identifier();
        std::replace(key.begin(), key.end(), ':', '.');
        EXPECT_TRUE(std::regex_match(key, key_chars)) << key;
    }
    // Refused in turn: an empty name, a space, a MIME type with no slash or with two, a plus sign
    // in a type or a scheme, a scheme that starts with a digit, and an unknown prefix. The leading
    // dot that extension() drops from ".PDF" is refused by parse(), so a stored kind has one
    // spelling.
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
    // The family decides before the name does: extensions, then MIME types, then schemes. By name
    // alone "text/plain" would come before "txt", and "http" before "text/plain".
    EXPECT_LT(pdf, txt);
    EXPECT_LT(txt, plain);
    EXPECT_LT(plain, http);
    EXPECT_EQ(pdf, *ResourceKind::extension("PDF"));
}

// The order matters. Reader and Office both open pdf, and Reader wins without a choice because it
// comes first; Mail is the one that cannot open pdf.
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
    // The candidates are passed in because set() accepts only a pair that one of them offers.
    ASSERT_TRUE(personal.set(pdf, "org.example.Office", cs));
    EXPECT_EQ(DefaultAppResolver::resolve(pdf, cs, personal, std::nullopt), "org.example.Office");
    // With Office still the personal choice, the workspace's Reader wins.
    EXPECT_EQ(DefaultAppResolver::resolve(pdf, cs, personal, "org.example.Reader"), "org.example.Reader");
    // A workspace choice that cannot open the kind is not taken.
    EXPECT_EQ(DefaultAppResolver::resolve(pdf, cs, personal, "org.example.Mail"), "org.example.Office");
    // A personal choice stands even where that application is not installed.
    std::vector<AppCandidate> elsewhere = {cs[0]};
    EXPECT_EQ(DefaultAppResolver::resolve(pdf, elsewhere, personal, std::nullopt), "org.example.Office");
    // No candidate opens odt and nothing was chosen for it, so there is no answer rather than some
    // unfit application.
    EXPECT_EQ(DefaultAppResolver::resolve(*ResourceKind::extension("odt"), cs, personal, std::nullopt), std::nullopt);
}

TEST(PersonalDefaults, SetRefusesPairsNoCandidateOffers)
{
    PersonalDefaults personal;
    auto cs = candidates();
    // Reader is in the list but does not offer this kind, and the error names both the application
    // and the kind's label.
    EXPECT_EQ(personal.set(*ResourceKind::scheme("mailto"), "org.example.Reader", cs).error().text,
              "org.example.Reader does not open mailto: links");
    EXPECT_FALSE(personal.set(*ResourceKind::extension("pdf"), "org.example.Missing", cs));
    // A refused pair must leave no trace, not even an empty entry for the kind.
    EXPECT_TRUE(personal.choices().empty());
}

// What `change_choice_at` is asked to record, decided on nothing stored.
PersonalDefaults::DecideChoice choose(std::optional<std::string> app)
{
    // Captured by value, as the parameter is gone by the time the callback runs. An empty optional
    // means that nothing is to be recorded.
    return [app](const PersonalDefaults&) -> vesk::Result<std::optional<std::string>> { return app; };
}

TEST(PersonalDefaults, ChangeLoadAndUnreadableFile)
{
    desktop_policy::testing::TempDir dir;
    // Has to stand before load() and path(), which would otherwise look in the configuration of
    // whoever runs the test.
    desktop_policy::testing::ScopedEnv xdg("XDG_CONFIG_HOME", dir.path().string());
    EXPECT_TRUE(PersonalDefaults::load().choices().empty());
    const auto file = *PersonalDefaults::path();
    // Deciding nothing leaves even a missing file missing.
    EXPECT_EQ(PersonalDefaults::change_choice_at(file, *ResourceKind::scheme("mailto"), choose(std::nullopt)),
              vesk::Result<bool>(false));
    EXPECT_FALSE(std::filesystem::exists(file));
    // The result says whether the file changed: true here, where the first choice also creates it.
    EXPECT_EQ(PersonalDefaults::change_choice_at(file, *ResourceKind::mime("text/plain"), choose("org.example.Office")),
              vesk::Result<bool>(true));
    EXPECT_EQ(PersonalDefaults::change_choice_at(file, *ResourceKind::scheme("mailto"), choose("org.example.Mail")),
              vesk::Result<bool>(true));
    // The same application is already stored for mailto, so this changes nothing and returns
    // false.
    EXPECT_EQ(PersonalDefaults::change_choice_at(file, *ResourceKind::scheme("mailto"), choose("org.example.Mail")),
              vesk::Result<bool>(false));
    auto loaded = PersonalDefaults::load();
    EXPECT_EQ(loaded.choices().size(), 2u);
    EXPECT_EQ(loaded.lookup(*ResourceKind::scheme("mailto")), "org.example.Mail");

    // A file that does not read is refused and left as it is, also when a
    // key is repeated (which a plain read would take as its last value).
    for (const std::string broken : {R"({"defaults":{"ext:pdf":"a","ext:pdf":"b"}})", R"({"defaults":{"ext:pdf":1}})",
                                     R"({"other":1})"}) {
        SCOPED_TRACE(broken);
        // The stream is a temporary that closes at the end of the statement, so the text is on
        // disk before load() reads it.
        std::ofstream(file) << broken;
        auto refused = PersonalDefaults::load();
        // Empty choices alone would look like a missing file; load_error() tells the two apart.
        EXPECT_TRUE(refused.load_error());
        EXPECT_TRUE(refused.choices().empty());
        EXPECT_FALSE(PersonalDefaults::change_choice_at(file, *ResourceKind::extension("pdf"), choose("c")));
        // Compared as text, so even a harmless rewrite of the same JSON would fail.
        EXPECT_EQ(vesk::read_file(file).value(), broken);
    }
}

// One device's choice never deletes what a newer device or another program
// stored in the same file: only the kind chosen changes.
TEST(PersonalDefaults, AChoiceWritesOnlyItsKind)
{
    desktop_policy::testing::TempDir dir;
    const auto file = dir.path() / "default-apps.json";
    // Seeds two things this code has no kind for: a key with an unknown prefix inside "defaults"
    // and a member beside it. Both must still be there after a write.
    std::ofstream(file) << R"({"defaults":{"zz:kind-of-a-newer-desktop":"org.example.New","ext:pdf":"org.example.Reader"},)"
                           R"("other.program":{"kept":true}})";
    auto refused = PersonalDefaults::change_choice_at(
        file, *ResourceKind::scheme("mailto"), [](const PersonalDefaults& stored) -> vesk::Result<std::optional<std::string>> {
            // Runs inside the callback, which shows that the file is read before the decision is
            // asked for.
            EXPECT_EQ(stored.lookup(*ResourceKind::extension("pdf")), "org.example.Reader");
            return vesk::fail("Quill Mail is not installed");
        });
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().text, "Quill Mail is not installed");

    ASSERT_EQ(PersonalDefaults::change_choice_at(file, *ResourceKind::scheme("mailto"), choose("org.example.Mail")),
              vesk::Result<bool>(true));
    // ordered_json compares members in order, so this also checks that the new key goes last and
    // the others keep their places. Whitespace does not count.
    EXPECT_EQ(nlohmann::ordered_json::parse(vesk::read_file(file).value()),
              nlohmann::ordered_json::parse(
                  R"({"defaults":{"zz:kind-of-a-newer-desktop":"org.example.New","ext:pdf":"org.example.Reader",)"
                  R"("scheme:mailto":"org.example.Mail"},"other.program":{"kept":true}})"));
}

#ifndef NDEBUG
// The window reads the choices beside its interface thread: a reading made
// on it ends a debug or test process, naming the reader and the file.
TEST(PersonalDefaultsDeathTest, NoReadingIsMadeOnTheInterfaceThread)
{
    // In this style the child process runs the test binary anew up to the death statement, rather
    // than going on from a plain fork, which is unreliable once other threads exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    desktop_policy::testing::TempDir dir;
    desktop_policy::testing::ScopedEnv config("XDG_CONFIG_HOME", dir.path().string());
    // The mark is set inside the statement, so only the child process counts as the interface
    // thread. The ".*" in the pattern stands for the temporary directory's path.
    EXPECT_DEATH(
        {
            vesk::InterfaceThreadMark mark;
            (void)PersonalDefaults::load();
        },
        "PersonalDefaults::load_at .*default-apps.json would block the interface thread");
}
#endif

} // namespace
