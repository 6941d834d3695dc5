/*
 * Exercises the storage service through a real client on a Unix socket, backed by a simulated
 * machine in a temporary folder. The fixture opens the machine, starts the service on it and hands
 * out clients, so a request passes from client to service to machine state and back. Tests take a
 * snapshot, evict, and take another to see what changed, or reopen the state file to see what was
 * saved. A last test skips the socket and gives the backend damaged states directly.
 */
#include "sim/storage_service.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "runtime/storage.hpp"
#include "runtime/unix_stream.hpp"
#include "sim/testing.hpp"

namespace {

using namespace runtime_fs::storage;
using sim::Json;

// The seed machine in a temporary folder, served on a temporary socket.
class SimStorageService : public ::testing::Test {
protected:
    // The machine must be open before the service can start on it. Both asserts are needed: a
    // start can succeed and still return null when something already listens on the socket, and
    // then there would be no service of this test's own.
    void SetUp() override
    {
        machine = sim::Machine::open(state_file, sim::Delays::none()).value();
        auto started = sim::start_storage_service(machine, socket);
        ASSERT_TRUE(started) << started.error().text;
        ASSERT_NE(*started, nullptr);
        service = std::move(*started);
    }

    // Opens a new connection for every call, so no test depends on one connection serving several
    // requests.
    StorageClient client() { return StorageClient(runtime_fs::UnixStream::connect(socket).value()); }

    // Builds the expected list from the seed text itself, so editing the seed needs no change
    // here. A file that is not local has nothing to free and gets 0.
    static std::vector<SyncedFileState> seed_items()
    {
        std::vector<SyncedFileState> items;
        auto seed = Json::parse(sim::Machine::seed_text());
        for (const auto& file : seed["storage"]["synced_files"])
            items.push_back({file["name"], file["local"] == true ? file["size"].get<std::uint64_t>() : 0});
        return items;
    }

    // Must stay the first member, since the two paths below are initialised from it. Members are
    // destroyed in reverse order, so the service goes first, then the machine, and the folder
    // last.
    sim::testing::TempDir dir;
    std::filesystem::path state_file = dir.path() / "sim-machine.json";
    std::filesystem::path socket = dir.path() / "run" / "fs-storage.sock";
    std::shared_ptr<sim::Machine> machine;
    std::unique_ptr<StorageService> service;
};

TEST_F(SimStorageService, SnapshotListsTheSeedFiles)
{
    auto snapshot = client().snapshot();
    ASSERT_TRUE(snapshot) << snapshot.error().text;
    EXPECT_EQ(snapshot->items, seed_items());
    EXPECT_GE(snapshot->items.size(), 4u);
    EXPECT_TRUE(snapshot->online);
    ASSERT_EQ(snapshot->usage.size(), 1u);
    const auto& usage = snapshot->usage[0];
    // The usage totals must agree with each other and with the items: synced is local plus
    // remote-only, and the space safe to free is the sum over the listed files.
    EXPECT_EQ(usage.synced, usage.local + usage.remote_only);
    EXPECT_GT(usage.remote_only, 0u);
    std::uint64_t reclaimable = 0;
    for (const auto& item : snapshot->items)
        reclaimable += item.reclaimable;
    EXPECT_EQ(usage.safe_to_free, reclaimable);
}

TEST_F(SimStorageService, EvictionFreesTheFilesAndSurvivesAReload)
{
    auto before = client().snapshot().value();
    std::vector<EvictionSelection> all;
    std::uint64_t freeable = 0, files = 0;
    for (const auto& item : before.items) {
        all.push_back(EvictionSelection::from(item));
        freeable += item.reclaimable;
        // Adds 1 for a file that holds reclaimable bytes and 0 otherwise, because files already
        // remote-only are selected too but must not be counted as freed.
        files += item.reclaimable != 0;
    }
    auto report = client().evict(all);
    ASSERT_TRUE(report) << report.error().text;
    EXPECT_EQ(*report, (EvictionReport{.queued = 0, .freed_files = files, .freed_bytes = freeable}));

    auto after = client().snapshot().value();
    for (const auto& item : after.items)
        EXPECT_EQ(item.reclaimable, 0u) << item.name;
    EXPECT_EQ(after.usage[0].local, 0u);
    // Eviction only moves bytes: what was local becomes remote-only, so the whole synced total now
    // appears there.
    EXPECT_EQ(after.usage[0].remote_only, before.usage[0].synced);
    EXPECT_EQ(after.usage[0].safe_to_free, 0u);
    // Asking again frees nothing and still succeeds.
    EXPECT_EQ(client().evict(all).value(), EvictionReport{});

    // Another process opening the state file sees the files gone.
    auto reopened = sim::Machine::open(state_file, sim::Delays::none()).value();
    EXPECT_EQ(sim::MachineStorageBackend(reopened).snapshot().value(), after);
}

TEST_F(SimStorageService, RefusalsReachTheClientAndChangeNothing)
{
    auto before = client().snapshot().value();
    // Pairs a valid file with an unknown one. The request must be refused as a whole, and the
    // comparison at the end shows that the valid file was not evicted either.
    auto unknown = client().evict({EvictionSelection::from(before.items[0]), EvictionSelection{"Nowhere/else"}});
    ASSERT_FALSE(unknown);
    EXPECT_NE(unknown.error().text.find("no synced item is named Nowhere/else"), std::string::npos);

    machine->fail_call("storage.evict", "The sync service is busy", 1);
    auto failed = client().evict({EvictionSelection::from(before.items[0])});
    ASSERT_FALSE(failed);
    EXPECT_NE(failed.error().text.find("The sync service is busy"), std::string::npos);
    EXPECT_EQ(client().snapshot().value(), before);
}

TEST_F(SimStorageService, ASecondStartLeavesTheListeningServiceAlone)
{
    auto second = sim::start_storage_service(machine, socket);
    ASSERT_TRUE(second) << second.error().text;
    // Success with a null pointer means that a service already answers on this socket. The first
    // one must go on serving, which the snapshot below confirms.
    EXPECT_EQ(*second, nullptr);
    EXPECT_TRUE(client().snapshot());
}

TEST(SimStorageBackend, DamagedOrMissingEntries)
{
    struct Case {
        const char* state;
        std::vector<SyncedFileState> items;
        bool online;
    };
    // Bad entries are dropped one by one while good ones survive. In the last row the empty name,
    // the negative size, the text size and the bare 7 disappear; "a" keeps its 5 bytes, and "d",
    // not marked local, counts 0. In the third row `online` is still read although the file list
    // is unusable.
    const Case cases[] = {
        {R"({})", {}, false},
        {R"({"storage": []})", {}, false},
        {R"({"storage": {"online": true, "synced_files": 4}})", {}, true},
        {R"({"storage": {"synced_files": [{"name": "a", "size": 5, "local": true}, {"name": "", "size": 1},
             {"name": "b", "size": -3, "local": true}, {"name": "c", "size": "big"}, 7,
             {"name": "d", "size": 9}]}})",
         {{"a", 5}, {"d", 0}}, false},
    };
    for (const auto& c : cases) {
        sim::MachineStorageBackend backend(sim::testing::machine_from(c.state));
        auto snapshot = backend.snapshot();
        ASSERT_TRUE(snapshot) << c.state;
        EXPECT_EQ(snapshot->items, c.items) << c.state;
        EXPECT_EQ(snapshot->online, c.online) << c.state;
    }
    // Even an empty selection is refused when the state holds no list of files, unlike a repeated
    // eviction on a sound state, which succeeds and frees nothing.
    for (auto state : {R"({})", R"({"storage": []})", R"({"storage": {"synced_files": 4}})"}) {
        auto machine = sim::testing::machine_from(state);
        EXPECT_FALSE(sim::MachineStorageBackend(machine).evict({})) << state;
        // A refused request leaves even a damaged state as it was.
        EXPECT_TRUE(machine->read("test.read", [&](const Json& now) -> vesk::Status {
            EXPECT_EQ(now, Json::parse(state));
            return {};
        }));
    }
}

} // namespace
