/*
 * Exercises loading, writing back and editing the relay's TOML configuration, and also room
 * workspace ids, the metrics file and home peer labels. Tests that need files write them into a
 * temporary directory through the fixture, while the others hand text straight to the parser.
 * Refused input comes back as an error value, and the configuration tests look for a telling part
 * of its displayed text.
 */
#include "mesh/relay_config.hpp"

#include <fstream>
#include <gtest/gtest.h>

#include "base/testing/temp_dir.hpp"

using namespace vesk_relay;

namespace {

class RelayFilesTest : public ::testing::Test {
protected:
    // Returns the path so that a call can be nested in a load. Writing the same name again
    // replaces the earlier content.
    std::filesystem::path write(std::string_view name, std::string_view text)
    {
        auto path = dir / name;
        std::ofstream(path) << text;
        return path;
    }
    vesk::testing::TempDir temp_;
    // Members are initialised in declaration order, so this must stay below `temp_`, whose path it
    // copies.
    std::filesystem::path dir = temp_.path();
};

// Leaves some keys out on purpose: two services and the second workspace's `available` have to
// fall back to false. It also holds an unknown key, which must not stop the load, and the largest
// id a signed 64-bit integer can hold.
constexpr std::string_view full_file = R"(
role = "always-on"
full_content_replication = true
always_reachable = true
metrics_dir = "/srv/relay"
replication_status = "/srv/relay/status.json"
future_key = "ignored"

[services]
inbound_relay = true
compute = true

[[workspace]]
id = 42
policy = "full"
available = true

[[workspace]]
id = 9223372036854775807
policy = "pinned"
pinned_paths = ["Docs", "Photos/2025"]
)";

TEST_F(RelayFilesTest, LoadsEveryFieldAndWritesItBack)
{
    auto config = RelayConfig::load(write("relay.toml", full_file));
    ASSERT_TRUE(config) << config.error().display();
    EXPECT_EQ(config->role, DeviceRole::AlwaysOn);
    EXPECT_TRUE(config->full_content_replication);
    EXPECT_TRUE(config->always_reachable);
    EXPECT_TRUE(config->inbound_relay);
    // Not named in the [services] table, so it stays off although its neighbours are switched on.
    EXPECT_FALSE(config->remote_control_relay);
    EXPECT_FALSE(config->app_serving);
    EXPECT_TRUE(config->compute);
    EXPECT_EQ(config->metrics_dir, "/srv/relay");
    EXPECT_EQ(config->replication_status, "/srv/relay/status.json");
    ASSERT_EQ(config->bindings.size(), 2u);
    EXPECT_EQ(config->bindings[0], (WorkspaceBinding{ReplicationPolicy::Full, {}, 42, true}));
    EXPECT_EQ(config->bindings[1], (WorkspaceBinding{ReplicationPolicy::Pinned, {"Docs", "Photos/2025"}, INT64_MAX, false}));

    // Compares parsed values and not text, so to_toml is free to choose its layout and key order.
    auto again = RelayConfig::parse(config->to_toml());
    ASSERT_TRUE(again) << again.error().display();
    EXPECT_EQ(*again, *config);
}

TEST_F(RelayFilesTest, EmptyFileIsTheDefaultAndMissingFileIsNotFound)
{
    EXPECT_EQ(RelayConfig::parse("").value(), RelayConfig::defaults());
    auto missing = RelayConfig::load(dir / "absent.toml");
    ASSERT_FALSE(missing);
    EXPECT_TRUE(missing.error().is_not_found());
    // A directory exists but cannot be read as a file. The error must differ from "not found", so
    // that a caller can tell an absent configuration from an unreadable one.
    auto folder = RelayConfig::load(dir);
    ASSERT_FALSE(folder);
    EXPECT_FALSE(folder.error().is_not_found());
}

TEST_F(RelayFilesTest, RefusesWrongTypesAndValues)
{
    struct Case {
        std::string_view toml;
        std::string_view error_part;
    };
    const Case cases[] = {
        {"role = 1", "`role` must be a string"},
        {"role = \"server\"", "unknown role \"server\""},
        {"full_content_replication = \"yes\"", "`full_content_replication` must be true or false"},
        {"[services]\ncompute = 1", "services: `compute` must be true or false"},
        {"services = 3", "`services` must be a table"},
        {"[[workspace]]\npolicy = \"full\"", "has no `id`"},
        {"[[workspace]]\nid = -1", "must be an integer from 0"},
        {"[[workspace]]\nid = 1.5", "must be an integer from 0"},
        {"[[workspace]]\nid = \"42\"", "must be an integer from 0"},
        {"[[workspace]]\nid = 1\npolicy = \"everything\"", "unknown replication policy"},
        {"[[workspace]]\nid = 1\npinned_paths = [1]", "`pinned_paths` must hold strings"},
        {"[[workspace]]\nid = 1\n[[workspace]]\nid = 1", "workspace 1 is bound twice"},
        {"role = \"hybrid\"\nrole = \"hybrid\"", "line 2"},
        {"role = ", "line 1"},
    };
    for (const auto& c : cases) {
        auto config = RelayConfig::parse(c.toml);
        ASSERT_FALSE(config) << c.toml;
        EXPECT_NE(config.error().display().find(c.error_part), std::string::npos) << c.toml << " -> " << config.error().display();
    }
}

TEST(RelayConfigEditing, RemoveWorkspaceDropsOnlyThatBinding)
{
    RelayConfig config;
    config.bindings = {{ReplicationPolicy::OnDemand, {}, 1, true}, {ReplicationPolicy::Full, {}, 2, true}};
    config.remove_workspace(1);
    ASSERT_EQ(config.bindings.size(), 1u);
    EXPECT_EQ(config.bindings[0].workspace_id, 2u);
    // Removing an id that is not bound changes nothing.
    config.remove_workspace(99);
    EXPECT_EQ(config.bindings.size(), 1u);
}

TEST(RoomWorkspaceId, StableAndWithinRange)
{
    auto a = room_workspace_id("team-notes").value();
    EXPECT_EQ(room_workspace_id("team-notes").value(), a);
    EXPECT_NE(room_workspace_id("team-notes2").value(), a);
    // Keeps the id within TOML's signed 64-bit integers, so it can be written to the configuration
    // as a workspace `id`.
    EXPECT_LE(a, static_cast<std::uint64_t>(INT64_MAX));
    // The last entry gives its length of 3 explicitly, because a view made from the bare literal
    // would stop at the null byte and hold only "x".
    const std::string_view bad_rooms[] = {"", "   ", "a\nb", std::string_view("x\0y", 3)};
    for (std::string_view bad : bad_rooms)
        EXPECT_FALSE(room_workspace_id(bad)) << bad;
    // Plain characters throughout, so only the length can be the reason for the refusal.
    EXPECT_FALSE(room_workspace_id(std::string(257, 'r')));
}

TEST_F(RelayFilesTest, MetricsFileIsUsableOrNot)
{
    // The extra member `x` is ignored.
    EXPECT_EQ(store::load_metrics(write("m1.json", R"({"uptime_s":5,"connected_peers":2,"relayed_bytes":100,"x":1})"))
                  .value()
                  .connected_peers,
        2u);
    // 4294967296 is 2^32, one more than a 32-bit unsigned count can hold. It must be refused and
    // not wrap round to 0.
    for (std::string_view bad : {"{", R"({"uptime_s":5})", R"({"uptime_s":5,"connected_peers":-2,"relayed_bytes":1})",
             R"({"uptime_s":5,"connected_peers":4294967296,"relayed_bytes":1})"})
        EXPECT_FALSE(store::load_metrics(write("m2.json", bad))) << bad;
    EXPECT_FALSE(store::load_metrics(dir / "absent.json"));
}

TEST(HomePeerLabel, Rules)
{
    // Spaces are allowed inside a label but not at either end, and text beyond ASCII is fine as
    // long as it is well-formed UTF-8 without control characters.
    const std::pair<std::string_view, bool> cases[] = {
        {"Home server", true},
        {"Büro-Pi", true},
        {std::string_view("\xe5\xae\xb6", 3), true},
        {"", false},
        {"   ", false},
        {" leading", false},
        {"trailing ", false},
        {"tab\there", false},
        {"line\nbreak", false},
        {"\xc3", false},          // truncated UTF-8
        {"\xc0\xaf", false},      // overlong
        {"\xed\xa0\x80", false},  // surrogate
        {"\xc2\x85", false},      // C1 control
    };
    for (auto [text, valid] : cases)
        EXPECT_EQ(home_peer::valid_home_peer_label(text), valid) << text;
    // The limit lies at 64. These labels use one byte per character, so they do not show whether
    // bytes or characters are counted.
    EXPECT_TRUE(home_peer::valid_home_peer_label(std::string(64, 'a')));
    EXPECT_FALSE(home_peer::valid_home_peer_label(std::string(65, 'a')));
}

} // namespace
