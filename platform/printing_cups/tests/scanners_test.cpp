/*
 * Checks how scanner lines are parsed and how a missing or failing lister is reported. The parser
 * is tested on plain text; the process path is tested by pointing PATH at temporary folders, so no
 * scanner is needed.
 */
#include "scanners.hpp"

#include <sys/stat.h>

#include <fstream>

#include <gtest/gtest.h>

#include "base/testing/scoped_env.hpp"
#include "base/testing/temp_dir.hpp"

namespace {

using printing_cups::detail::list_scanners;
using printing_cups::detail::parse_scanner_list;
using namespace std::chrono_literals;

TEST(Scanners, ReadsTheListerLines)
{
    // The device name runs from the backtick to the apostrophe and may hold colons and spaces. The
    // blank line, the message and the entry with an empty name are skipped, leaving two.
    auto found = parse_scanner_list("device `airscan:e0:Office Scanner' is a eSCL Office Scanner ip=10.0.0.5\n"
                                    "device `v4l:/dev/video0' is a Noname USB camera virtual device\n"
                                    "\nNo scanners were identified.\ndevice `' is a nothing\n");
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].device, "airscan:e0:Office Scanner");
    EXPECT_EQ(found[0].label, "eSCL Office Scanner ip=10.0.0.5");
    EXPECT_EQ(found[1].device, "v4l:/dev/video0");
}

// A stand-in for the SANE lister put first on PATH.
class FakeLister {
public:
    explicit FakeLister(const std::string& script)
    {
        auto path = dir.path() / "scanimage";
        // The temporary stream closes at the end of this statement, so the script is complete on
        // disk before it is made executable and run.
        std::ofstream(path) << "#!/bin/sh\n" << script;
        ::chmod(path.c_str(), 0755);
    }
    vesk::testing::TempDir dir;
};

TEST(Scanners, ListerMissingOrFailing)
{
    vesk::testing::TempDir empty;
    {
        vesk::testing::ScopedEnv path("PATH", empty.path().c_str());
        // Nothing was searched: never an empty list, which would read as
        // "none found".
        auto listed = list_scanners(5s);
        ASSERT_FALSE(listed);
        EXPECT_EQ(listed.error().kind, vesk::ErrorKind::Absent);
        EXPECT_EQ(listed.error().text, printing_cups::detail::scanning_tool_missing);
    }
    FakeLister failing("echo 'scanimage: open of device failed: Invalid argument' >&2\necho more >&2\nexit 1\n");
    // The fake's folder comes first, so its scanimage is found before an installed one.
    vesk::testing::ScopedEnv path("PATH", (failing.dir.path().string() + ":/usr/bin:/bin").c_str());
    // Only the first line of the error output reaches the message; "more" is dropped.
    EXPECT_EQ(list_scanners(5s).error().text,
              "The scanner list could not be read: scanimage: open of device failed: Invalid argument");
}

} // namespace
