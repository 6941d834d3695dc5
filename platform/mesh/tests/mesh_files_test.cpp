/*
 * Checks the loaders for the JSON files the mesh settings read: workspace state, home peers, peer
 * health and pending removals. A file that cannot be used gives an empty or reduced result, not an
 * error, so callers see no difference between a broken file and one with nothing in it. Peer
 * health is also written here, through the code under test; the other files are laid down by the
 * local write helper.
 */
#include "mesh/mesh_files.hpp"

#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "base/testing/temp_dir.hpp"

using namespace device_mesh;
namespace fs = std::filesystem;

namespace {

// Parent folders come first because a stream does not create them. Opening truncates, so a second
// write to the same path replaces the content.
void write(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// Only the id is filled in, which is why entries that come from bindings alone are expected under
// names such as "Workspace 42".
vesk_relay::RelayConfig bound_to(std::initializer_list<std::uint64_t> ids)
{
    vesk_relay::RelayConfig config;
    for (auto id : ids) {
        vesk_relay::WorkspaceBinding binding;
        binding.workspace_id = id;
        config.bindings.push_back(binding);
    }
    return config;
}

TEST(Workspaces, ListedRoomsAndIdsThenUnlistedBindingsSortedByNameAndId)
{
    vesk::testing::TempDir tmp;
    const fs::path state = tmp.path() / "vesk" / "state.json";
    write(state, R"({"workspaces": [
        {"room": "family-photos", "name": "Photos", "id": 5},
        {"id": 9, "name": "Notes"},
        {"id": 3, "name": "Notes"},
        {"name": "Nothing to go by"},
        {"room": "", "id": 11},
        "not an object",
        {"id": 7, "name": 12}
    ], "other": true})");
    // The room decides the id when there is one: Photos is expected with the id derived from its
    // room, not with the 5 written beside it.
    const std::uint64_t photos = vesk_relay::room_workspace_id("family-photos").value();

    // Binding 9 is already listed and adds nothing, while 42 gets an entry of its own. An empty
    // room falls back to the id, a missing or non-text name becomes "Workspace", and an entry with
    // neither room nor id is dropped. The two Notes are ordered by id, 3 before 9.
    auto listed = load_workspaces(bound_to({9, 42}), state);
    EXPECT_EQ(listed, (std::vector<WorkspaceEntry>{{"Notes", 3}, {"Notes", 9}, {"Photos", photos},
                                                   {"Workspace", 7}, {"Workspace", 11}, {"Workspace 42", 42}}));
}

TEST(Workspaces, WithoutAUsableStateFileOnlyTheBindings)
{
    vesk::testing::TempDir tmp;
    // Names sort as text, so "Workspace 42" precedes "Workspace 7".
    const auto expected = std::vector<WorkspaceEntry>{{"Workspace 42", 42}, {"Workspace 7", 7}};
    write(tmp.path() / "bad.json", "{\"workspaces\": [");
    write(tmp.path() / "no-list.json", "{\"rooms\": []}");
    write(tmp.path() / "huge.json", "{\"workspaces\": []}" + std::string(mesh_file_size_limit, ' '));
    for (auto name : {"missing.json", "bad.json", "no-list.json", "huge.json"})
        EXPECT_EQ(load_workspaces(bound_to({42, 7}), tmp.path() / name), expected) << name;
    EXPECT_EQ(load_workspaces(bound_to({42, 7}), std::nullopt), expected);
}

constexpr const char* node_a = "73e4088ed86f523b2779c6b87945a6b4bfb1617bae5c70c83383f23688206cfa";
constexpr const char* node_b = "e5ffacb5840d23257316d2ec5f101e2a171692fb9d5f1c43f07e1d196e29932a";

std::string registration(const std::string& extra = "")
{
    return std::string(R"({"device_node_id":")") + node_a + R"(","relay_service_node_id":")" + node_b +
           R"(","relay_endpoint":null,"label":"Attic","user_public_key":"k","relay_workspace_ids":[42])" + extra + "}";
}

TEST(HomePeers, ReadsTheListOrNothing)
{
    vesk::testing::TempDir tmp;
    const fs::path file = tmp.path() / "home-peers.json";
    write(file, "[" + registration() + "]");
    auto peers = load_home_peers(tmp.path());
    ASSERT_EQ(peers.size(), 1u);
    EXPECT_EQ(peers[0].label, "Attic");
    EXPECT_EQ(peers[0].schema_version, 1);
    EXPECT_EQ(peers[0].relay_workspace_ids, std::vector<std::uint64_t>{42});

    // One bad record empties the whole list: the first case holds a good registration, yet nothing
    // is returned. The second is valid JSON followed by 2 MiB of spaces, so size alone rules it
    // out.
    const std::string rejected[] = {
        "[" + registration() + "," + registration(R"(,"extra":1)") + "]",
        "[" + registration() + "]" + std::string(2u << 20, ' '),
        "{}",
        "[",
    };
    for (const auto& text : rejected) {
        write(file, text);
        EXPECT_TRUE(load_home_peers(tmp.path()).empty()) << text.substr(0, 80);
    }
}

TEST(HomePeerHealth, WrittenOwnerOnlyAndReadBack)
{
    vesk::testing::TempDir tmp;
    // A time of 0 is a stored value like any other and must survive the round trip.
    const HomePeerHealth health{{node_a, 1'765'000'000'000ull}, {"__pending__", 0}};
    // Each call records one node, so the second must keep what the first wrote for the comparison
    // below to hold.
    for (const auto& [node, seen] : health)
        ASSERT_TRUE(record_home_peer_seen(tmp.path(), node, seen));
    struct stat st {};
    ASSERT_EQ(::stat(home_peer_health_path(tmp.path()).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(load_home_peer_health(tmp.path()), health);

    for (auto text : {R"({"a": -1})", R"({"a": "1"})", "[]", "{"}) {
        write(home_peer_health_path(tmp.path()), text);
        EXPECT_TRUE(load_home_peer_health(tmp.path()).empty()) << text;
    }
}

TEST(PendingRemovals, OnlyANonEmptyArrayHoldsSome)
{
    vesk::testing::TempDir tmp;
    EXPECT_FALSE(has_pending_removals(tmp.path()));
    struct Case {
        std::string text;
        bool pending;
    };
    // The elements are not examined, so plain numbers count as pending. The last case would count
    // as well, but the padding takes the file past the size limit.
    const Case cases[] = {
        {"[]", false},
        {R"([{"device": "x"}])", true},
        {"[1, 2]", true},
        {"{}", false},
        {"[", false},
        {"[1]" + std::string(mesh_file_size_limit, ' '), false},
    };
    for (const auto& c : cases) {
        write(pending_removals_path(tmp.path()), c.text);
        EXPECT_EQ(has_pending_removals(tmp.path()), c.pending) << c.text.substr(0, 40);
    }
}

} // namespace
