// The read-only overview of workspace access grants, from "state.json".

#include <fstream>

#include <gtest/gtest.h>

#include "panes/permissions/workspace_access.hpp"
#include "sim/testing.hpp"

namespace {

using namespace settings::panes::permissions;

// A fixed time in Unix seconds keeps the results independent of the clock: an expiry of 1000 is
// past and 4102444800 is still to come.
constexpr std::uint64_t now = 1'765'700'000;

// Subject, scope and expiry are inserted as raw JSON, so a text expiry brings its own quotes and
// an object such as {"AtUnix":1000} fits too. Verb and effect are bare words quoted here. Nothing
// is escaped.
std::string cap(std::string_view subject, std::string_view scope, std::string_view verb = "Read",
                std::string_view expiry = R"("Never")", std::string_view effect = "Grant")
{
    return "{\"subject\":" + std::string(subject) + ",\"scope\":" + std::string(scope) + ",\"effect\":\"" +
           std::string(effect) + "\",\"verb\":\"" + std::string(verb) + "\",\"id\":\"g\",\"expiry\":" +
           std::string(expiry) + "}";
}

std::string app(std::string_view id) { return R"({"Principal":{"App":")" + std::string(id) + R"("}})"; }

// Five grants remain: one for Notes, three for Editor and one for Call. "Empty" holds only an
// unknown device, so it is left out and two workspaces are counted.
TEST(WorkspaceAccess, GroupsActiveAppGrantsByWorkspaceAndApp)
{
    const std::string text = R"({"workspaces":[
        {"name":"Thesis","capabilities":[)" +
                             cap(app("org.example.Notes"), R"({"NetHost":"*"})") + "," +
                             cap(app("org.example.Editor"), R"({"FsPath":"/home/ada/Thesis"})", "Write") + "," +
                             cap(app("org.example.Editor"), R"({"Device":"camera"})", "Read", R"({"AtUnix":4102444800})") +
                             "," + cap(app("org.example.Editor"), R"({"FsPath":"/home/ada/Papers"})", "Comment",
                                       R"("EndOfSession")") +
                             "," +
                             // Not listed: expired, restricting, a person, an unknown device.
                             cap(app("org.example.Old"), R"({"Device":"camera"})", "Read", R"({"AtUnix":1000})") + "," +
                             cap(app("org.example.Editor"), R"({"Device":"microphone"})", "Read", R"("Never")",
                                 "Restrict") +
                             "," + cap(R"({"Principal":{"Person":"sam"}})", R"({"Device":"camera"})") + "," +
                             cap(app("org.example.Editor"), R"({"Device":"gps"})") + R"(]},
        {"name":"  ","capabilities":[)" +
                             cap(app("org.example.Call"), R"({"Device":"screencast"})", "Read", R"("AfterUse")") + R"(]},
        {"name":"Empty","capabilities":[)" +
                             cap(app("org.example.Editor"), R"({"Device":"gps"})") + R"(]}
    ]})";
    auto overview = parse_access_overview(text, now);
    ASSERT_TRUE(overview);
    ASSERT_EQ(overview->workspaces.size(), 2u);
    EXPECT_EQ(overview->total, 5u);
    EXPECT_EQ(overview_total_text(*overview), "5 grants across 2 workspaces");

    const auto& thesis = overview->workspaces[0];
    // The record begins with Notes, yet Editor is expected first, so the order is not the
    // record's.
    ASSERT_EQ(thesis.apps.size(), 2u);
    EXPECT_EQ(thesis.apps[0].app, "org.example.Editor");
    std::vector<std::string> lines;
    for (const auto& grant : thesis.apps[0].grants)
        lines.push_back(grant.category_label + "|" + grant.detail + "|" + grant.lifetime);
    // Editor's grants also change order: the record has Thesis, camera, Papers. A "Comment" verb
    // counts as read-only, and an expiry at a set time shows as "Temporary" without the date.
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "Camera|Capture video|Temporary",
                         "Files|/home/ada/Papers  \u00b7  read-only|Until log out",
                         "Files|/home/ada/Thesis  \u00b7  read & write|Always",
                     }));
    EXPECT_EQ(thesis.apps[1].grants.at(0).detail, "Any host");
    EXPECT_EQ(overview->workspaces[1].apps.at(0).grants.at(0).lifetime, "Once");
    // A blank name is kept as written and does not drop the workspace.
    EXPECT_EQ(overview->workspaces[1].name, "  ");
}

TEST(WorkspaceAccess, TotalsAndEmptyAndUnreadableRecords)
{
    // One grant in one workspace, so both nouns of the total must be singular. The same text is
    // written to disk at the end of the test.
    const std::string one = R"({"workspaces":[{"name":"A","capabilities":[)" +
                            cap(app("a.b"), R"({"NetHost":"example.org"})") + "]}]}";
    auto single = parse_access_overview(one, now);
    ASSERT_TRUE(single);
    EXPECT_EQ(overview_total_text(*single), "1 grant across 1 workspace");
    EXPECT_EQ(single->workspaces[0].apps[0].grants[0].detail, "example.org");

    // A valid record without "workspaces" is an empty overview, not a failure, so callers can tell
    // "no grants" from "could not be read".
    auto none = parse_access_overview(R"({"version":3})", now);
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->workspaces.empty());

    // A repeated key, cut-off text and a "workspaces" that is not an array each give no overview
    // rather than an empty one.
    for (std::string_view bad : {R"({"workspaces":[],"workspaces":[]})", "{", R"({"workspaces":{}})"})
        EXPECT_FALSE(parse_access_overview(bad, now)) << bad;

    // No folder and a folder without the file both fail. The last check differs only in that the
    // file exists; the temporary stream closes at the end of its statement, so the text is on disk
    // before it is loaded.
    EXPECT_FALSE(load_access_overview(std::nullopt, now));
    sim::testing::TempDir dir;
    EXPECT_FALSE(load_access_overview(dir.path(), now)) << "no state.json";
    std::ofstream(dir.path() / "state.json") << one;
    EXPECT_TRUE(load_access_overview(dir.path(), now));
}

} // namespace
