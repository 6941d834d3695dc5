/*
 * Checks how the roaming decisions file is located, read and refused. A file written into a
 * temporary folder is loaded by path and its lists are inspected; shorter texts go straight to the
 * parser. Absent lists give an empty record, while a missing source, a wrong type or a missing
 * file gives an error.
 */
#include "settings_store/roaming_provenance.hpp"

#include <fstream>
#include <gtest/gtest.h>

#include "test_support.hpp"

namespace {

using namespace settings_store::roaming_provenance;
using settings_store::testing::ScopedEnv;
using settings_store::testing::TempDir;

TEST(RoamingProvenance, PathIsInTheConfigRoot)
{
    ScopedEnv xdg("XDG_CONFIG_HOME", "/c");
    EXPECT_EQ(path(), std::filesystem::path("/c/vesk/roaming-provenance.json"));
}

TEST(RoamingProvenance, ReadsDecisionsFromTheFile)
{
    TempDir dir;
    auto file = dir.path() / "roaming-provenance.json";
    // The stream is a temporary that closes at the end of this statement, so the text is in the
    // file before load_at opens it. The unknown members extra and written_by must be ignored.
    std::ofstream(file) << R"({
      "settings": [
        {"name": "Appearance", "source": {"device_label": "Desk", "revision": 12},
         "differing": [{"device_label": "Laptop", "revision": 11}], "extra": 1}
      ],
      "wifi_profiles": [
        {"name": "Home", "security": "WPA2 Personal", "source": ["Laptop", 3]}
      ],
      "written_by": "roaming service"
    })";
    auto p = RoamingProvenance::load_at(file).value();
    ASSERT_EQ(p.settings.size(), 1u);
    EXPECT_EQ(p.settings[0].name, "Appearance");
    EXPECT_EQ(p.settings[0].source, (Source{"Desk", 12}));
    EXPECT_EQ(p.settings[0].differing, (std::vector<Source>{{"Laptop", 11}}));
    // This entry gives its source as an array, label then revision, and has no differing list,
    // which must read as an empty one.
    ASSERT_EQ(p.wifi_profiles.size(), 1u);
    EXPECT_EQ(p.wifi_profiles[0].security, "WPA2 Personal");
    EXPECT_TRUE(p.wifi_profiles[0].differing.empty());
    EXPECT_FALSE(p.holds_no_entries());
}

TEST(RoamingProvenance, EmptyAndRefusedFiles)
{
    EXPECT_TRUE(RoamingProvenance::parse("{}").value().holds_no_entries());
    EXPECT_TRUE(RoamingProvenance::parse(R"({"settings":[],"wifi_profiles":[]})").value().holds_no_entries());
    const char* refused[] = {
        R"({"settings":[{"name":"A"}]})",                                                    // no source
        R"({"settings":[{"name":"A","source":{"device_label":"D"}}]})",                      // no revision
        R"({"settings":[{"name":"A","source":{"device_label":"D","revision":-1}}]})",        // negative
        R"({"settings":{}})",                                                                 // not a list
        R"({"settings":[],"settings":[]})",                                                   // repeated
        R"({"settings":[{"name":"A","source":{"device_label":"D","revision":1},"differing":3}]})",
        R"({"settings":[)",
    };
    for (const char* text : refused) {
        auto p = RoamingProvenance::parse(text);
        ASSERT_FALSE(p) << text;
        EXPECT_FALSE(p.error().display().empty());
    }
    // A missing file is an error here, not an empty record.
    EXPECT_FALSE(RoamingProvenance::load_at("/nonexistent/roaming-provenance.json"));
}

} // namespace
