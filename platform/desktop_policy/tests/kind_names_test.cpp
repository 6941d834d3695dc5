// What a person reads for a kind of file or link: the shared MIME database's
// description where it has one (directly or through an alias, the user's
// database before the system's), a plain wording where it has none.

#include <fstream>

#include <gtest/gtest.h>

#include "desktop_policy/kind_names.hpp"
#include "temp_dir.hpp"

namespace desktop_policy {
namespace {

using testing::TempDir;

void write(const std::filesystem::path& file, std::string_view text)
{
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

std::string entry(std::string_view type, std::string_view comments)
{
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<mime-type xmlns=\"http://www.freedesktop.org/standards/"
           "shared-mime-info\" type=\"" +
           std::string(type) + "\">\n" + std::string(comments) + "\n</mime-type>\n";
}

class KindNames : public ::testing::Test {
protected:
    KindNames()
    {
        write(user / "audio" / "flac.xml",
              entry("audio/flac", "  <comment xml:lang=\"de\">FLAC-Audio</comment>\n  <comment>FLAC audio</comment>"));
        write(system / "audio" / "flac.xml", entry("audio/flac", "<comment>System FLAC</comment>"));
        write(system / "text" / "html.xml", entry("text/html", "<comment>HTML document</comment>"));
        write(system / "application" / "x-rtf.xml", entry("application/x-rtf", "<comment>Rich &amp; plain</comment>"));
        write(system / "aliases", "audio/x-flac audio/flac\ntext/rtf application/x-rtf\n");
        // Outside the database: a type must never name it.
        write(dir.path() / "secret.xml", entry("../secret", "<comment>outside</comment>"));
    }

    TempDir dir;
    std::filesystem::path user = dir.path() / "user" / "mime";
    std::filesystem::path system = dir.path() / "system" / "mime";
    std::vector<std::filesystem::path> roots{user, system};
};

TEST_F(KindNames, MimeTypesReadAsTheDatabaseDescribesThem)
{
    struct Case {
        std::string_view type;
        std::optional<std::string> description;
    };
    const Case cases[] = {
        {"audio/flac", "FLAC audio"},         // the user's entry, untranslated, before the system's
        {"text/html", "HTML document"},       // only the system has it
        {"text/rtf", "Rich & plain"},         // an alias, its entities read
        {"audio/x-flac", "FLAC audio"},       // an alias of a type the user's database describes
        {"image/png", std::nullopt},          // no entry anywhere
        {"../secret", std::nullopt},          // not a name below the database
        {"audio/..", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(mime_description(c.type, roots), c.description) << c.type;
    EXPECT_EQ(mime_description("audio/flac", {}), std::nullopt);
}

TEST_F(KindNames, EveryKindHasAPersonsLabel)
{
    struct Case {
        std::optional<ResourceKind> kind;
        std::string name;
    };
    const Case cases[] = {
        {ResourceKind::mime("audio/flac"), "FLAC audio"},
        {ResourceKind::mime("image/png"), "PNG image"},
        {ResourceKind::mime("video/x-matroska"), "MATROSKA video"},
        {ResourceKind::mime("application/pdf"), "PDF file"},
        {ResourceKind::mime("application/vnd.oasis.opendocument.text"), "application/vnd.oasis.opendocument.text file"},
        {ResourceKind::extension("pdf"), ".pdf files"},
        {ResourceKind::scheme("mailto"), "mailto: links"},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(c.kind) << c.name;
        EXPECT_EQ(kind_name(*c.kind, roots), c.name);
    }
}

TEST(KindNameRoots, FollowTheDataDirectoriesUserFirst)
{
    testing::ScopedEnv data_home("XDG_DATA_HOME", "/home/ada/.data");
    testing::ScopedEnv data_dirs("XDG_DATA_DIRS", "/opt/share:relative:/usr/share");
    EXPECT_EQ(mime_database_roots(), (std::vector<std::filesystem::path>{"/home/ada/.data/mime", "/opt/share/mime",
                                                                         "/usr/share/mime"}));
}

} // namespace
} // namespace desktop_policy
