/*
 * Checks the file chooser and the address opener without a real desktop. The chooser's answer
 * comes from an environment variable, and the opener is a shell script in a temporary folder that
 * PATH is pointed at. Script and tests share one file, `opened`: its content shows what was passed
 * on, its absence that nothing ran.
 */
#include "runtime/portal.hpp"

#include "base/read_file.hpp"
#include "temp_dir.hpp"

#include <fstream>

using namespace runtime_portal_xdg;
using namespace std::string_literals;
namespace fs = std::filesystem;

namespace {

class PortalTest : public TempDirTest {
protected:
    // A fake xdg-open on PATH that records its arguments and exits with `status`.
    void fake_opener(int status)
    {
        auto bin = dir / "bin";
        fs::create_directories(bin);
        auto script = bin / "xdg-open";
        // The temporary stream closes at the end of this statement, so the script is complete
        // before it is made executable. The redirection creates `opened` even when `status`
        // reports failure.
        std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << (dir / "opened").string() << "'\nexit " << status << "\n";
        fs::permissions(script, fs::perms::owner_all);
    }
    std::string bin_path() const { return (dir / "bin").string(); }
};

TEST_F(PortalTest, FileChooserAnswersTheConfiguredFileOrFails)
{
    {
        ScopedEnv unset("VESK_PORTAL_CHOOSE", nullptr);
        EXPECT_EQ(FileChooser::open("Choose organization CA certificate").error().display(), "no file chooser is available");
    }
    auto file = dir / "ca.pem";
    std::ofstream(file) << "cert";
    {
        ScopedEnv chosen("VESK_PORTAL_CHOOSE", file.c_str());
        EXPECT_EQ(FileChooser::open("t").value(), std::vector<fs::path>{file});
    }
    // The folder does exist but is not a file, and must be refused with the same words as a
    // missing path.
    for (fs::path bad : {dir / "missing.pem", dir}) {
        ScopedEnv chosen("VESK_PORTAL_CHOOSE", bad.c_str());
        EXPECT_NE(FileChooser::open("t").error().display().find("does not exist"), std::string::npos) << bad;
    }
}

TEST_F(PortalTest, OpensWebAddressesThroughXdgOpen)
{
    fake_opener(0);
    ScopedEnv path("PATH", bin_path().c_str());
    // The first 34 characters end right after `next=`, so `a b` with its space is cut off before
    // the address is passed on.
    ASSERT_TRUE(OpenUri::open("https://portal.example/login?next=a b"s.substr(0, 34)));
    EXPECT_EQ(vesk::read_file(dir / "opened").value(), "https://portal.example/login?next=\n");
    ASSERT_TRUE(OpenUri::open("HTTP://10.0.0.1/"));
}

TEST_F(PortalTest, RefusesOtherAddressesWithoutRunningAnything)
{
    fake_opener(0);
    ScopedEnv path("PATH", bin_path().c_str());
    for (std::string_view uri : {"file:///etc/passwd", "javascript:alert(1)", "http://", "https:///x", "https://a b",
             "https://a\nb", "ssh://host", "-https://x", ""}) {
        auto refused = OpenUri::open(uri);
        ASSERT_FALSE(refused) << uri;
        EXPECT_EQ(refused.error().display(), "only http and https addresses can be opened") << uri;
    }
    EXPECT_FALSE(fs::exists(dir / "opened"));
}

TEST_F(PortalTest, ReportsAnOpenerThatFailsOrIsMissing)
{
    fake_opener(3);
    {
        ScopedEnv path("PATH", bin_path().c_str());
        EXPECT_EQ(OpenUri::open("https://x.example/").error().display(), "the web browser did not open the page");
    }
    // This folder is never created, so the search for xdg-open finds nothing, whereas above it ran
    // and exited with 3.
    ScopedEnv path("PATH", (dir / "empty").c_str());
    auto missing = OpenUri::open("https://x.example/");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().display(), "no web browser could be started");
}

} // namespace
