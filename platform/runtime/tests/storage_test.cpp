/*
 * Runs the storage service and its client against each other over a Unix socket in a temporary
 * folder. The service works on an in-memory backend filled from `seed()`, and the tests compare
 * its answers with that same seed, so a change to those numbers also changes the expected totals.
 * `FakeServer` takes the service's place where the client must cope with broken answers or none.
 */
#include "runtime/storage.hpp"
#include "runtime/storage_service.hpp"

#include "temp_dir.hpp"

#include <cstring>
#include <fstream>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>

using namespace runtime_fs;
using namespace runtime_fs::storage;
namespace fs = std::filesystem;

namespace {

// The numbers agree with each other: 8000 local and 2000 remote bytes make 10000 synced, and 4096
// + 0 + 1000 reclaimable bytes make the 5096 that are safe to free.
SyncSnapshot seed()
{
    return SyncSnapshot{
        .items = {{"Photos", 4096}, {"Notes", 0}, {"Music", 1000}},
        .usage = {{.synced = 10000, .local = 8000, .remote_only = 2000, .safe_to_free = 5096}},
        .online = true,
    };
}

class StorageServiceTest : public TempDirTest {
protected:
    fs::path socket() const { return dir / "fs-storage.sock"; }
    std::unique_ptr<StorageService> start(ServiceOptions options = {})
    {
        auto service = StorageService::start(socket(), backend, options);
        EXPECT_TRUE(service) << service.error().text;
        return service ? std::move(*service) : nullptr;
    }
    StorageClient client() { return StorageClient(UnixStream::connect(socket()).value()); }

    std::shared_ptr<MemoryStorageBackend> backend = std::make_shared<MemoryStorageBackend>(seed());
};

TEST_F(StorageServiceTest, SnapshotAndEvictionOverTheSocket)
{
    auto service = start();
    EXPECT_EQ(mode_of(socket()), 0600u);
    EXPECT_EQ(client().snapshot().value(), seed());

    std::vector<EvictionSelection> selections;
    // Notes has nothing to reclaim and is left out, which is why the report counts two files and
    // 4096 + 1000 = 5096 bytes.
    for (const auto& item : seed().items)
        if (item.reclaimable != 0)
            selections.push_back(EvictionSelection::from(item));
    auto report = client().evict(selections).value();
    EXPECT_EQ(report, (EvictionReport{.queued = 0, .freed_files = 2, .freed_bytes = 5096}));

    auto after = client().snapshot().value();
    for (const auto& item : after.items)
        EXPECT_EQ(item.reclaimable, 0u) << item.name;
    // The freed 5096 bytes move from local to remote: 8000 - 5096 = 2904 and 2000 + 5096 = 7096,
    // while the synced total stays.
    EXPECT_EQ(after.usage[0], (StorageUsage{.synced = 10000, .local = 2904, .remote_only = 7096, .safe_to_free = 0}));
    // Asking again frees nothing and still succeeds.
    EXPECT_EQ(client().evict(selections).value(), EvictionReport{});
}

TEST_F(StorageServiceTest, ServiceErrorsReachTheClientAndChangeNothing)
{
    auto service = start();
    // Photos is valid and comes first, so the unchanged snapshot below shows that one unknown name
    // refuses the whole request before anything is freed.
    auto refused = client().evict({{"Photos"}, {"Ghost"}});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().text, "no synced item is named Ghost");
    EXPECT_EQ(client().snapshot().value(), seed());
}

TEST_F(StorageServiceTest, RefusesAPeerOfAnotherUser)
{
    // Allowing a different user id makes the test's own connection the foreign one, so no second
    // account is needed.
    auto service = start({.allowed_uid = ::geteuid() + 1});
    auto refused = client().snapshot();
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().text.find("permission denied"), std::string::npos);
}

TEST_F(StorageServiceTest, SocketPathRules)
{
    // Any other kind of file is left alone.
    std::ofstream(socket()) << "mine";
    EXPECT_NE(StorageService::start(socket(), backend).error().text.find("is not a socket"), std::string::npos);
    fs::remove(socket());

    // A live service is not displaced; a stale socket is replaced.
    auto first = start();
    EXPECT_NE(StorageService::start(socket(), backend).error().text.find("already listens"), std::string::npos);
    {
        int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        auto stale = dir / "stale.sock";
        std::strcpy(address.sun_path, stale.c_str());
        // Binding without listening and then closing leaves a socket file that nobody answers, as
        // a service that died would.
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ::close(fd);
        auto replaced = StorageService::start(stale, backend);
        ASSERT_TRUE(replaced) << replaced.error().text;
    }
    // Destroying a service removes its socket file; the one on the stale path already went at the
    // end of the block above.
    first.reset();
    EXPECT_FALSE(fs::exists(socket()));
    EXPECT_FALSE(fs::exists(dir / "stale.sock"));
    // Nothing but the test's own file remains of the staging folders.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), {}), 0);
}

TEST_F(StorageServiceTest, ClientFailsClearlyWithoutAService)
{
    auto missing = UnixStream::connect(socket());
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().text, "Sync storage is unavailable on this device");
    EXPECT_EQ(missing.error().kind, vesk::ErrorKind::Absent);
}

// A server that answers with the given line (or stays silent) once.
class FakeServer {
public:
    FakeServer(const fs::path& path, std::optional<std::string> answer)
    {
        fd_ = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strcpy(address.sun_path, path.c_str());
        ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(fd_, 1);
        // The socket is listening before this thread starts, so a client can connect as soon as
        // the constructor returns, even before `accept` runs.
        thread_ = std::thread([this, answer] {
            int peer = ::accept(fd_, nullptr, nullptr);
            char buffer[4096];
            [[maybe_unused]] auto n = ::read(peer, buffer, sizeof buffer);
            if (answer)
                [[maybe_unused]] auto w = ::write(peer, answer->data(), answer->size());
            else
                [[maybe_unused]] auto r = ::read(peer, buffer, sizeof buffer); // until the client leaves
            ::close(peer);
        });
    }
    ~FakeServer()
    {
        // The thread ends only once a client has connected and been answered or, with no answer
        // set, has left. A server nobody connects to would block here.
        thread_.join();
        ::close(fd_);
    }

private:
    int fd_ = -1;
    std::thread thread_;
};

TEST_F(StorageServiceTest, ClientRefusesMalformedAnswers)
{
    struct Case {
        std::string answer;
        std::string_view error_part;
    };
    // The answers end in a newline except the last, which breaks off mid-line so that the closed
    // connection is what the client reports.
    const Case cases[] = {
        {"not json\n", "not valid JSON"},
        {"[]\n", "neither a result nor an error"},
        {R"({"ok":{"items":[],"usage":[],"online":"yes"}})" "\n", "`online` must be true or false"},
        {R"({"ok":{"items":[{"name":"a","reclaimable":-1}],"usage":[],"online":true}})" "\n", "`reclaimable` must be an unsigned"},
        {R"({"ok":{"items":[{"name":"a","reclaimable":1.5}],"usage":[],"online":true}})" "\n", "`reclaimable` must be an unsigned"},
        {R"({"ok":{"usage":[],"online":true}})" "\n", "`items` must be a list"},
        {R"({"ok":{"items":[]})", "closed the connection"},
    };
    for (const auto& c : cases) {
        auto path = dir / "fake.sock";
        // `bind` fails on a path that exists, and `FakeServer` leaves its socket file behind after
        // each case.
        fs::remove(path);
        FakeServer server(path, c.answer);
        auto got = StorageClient(UnixStream::connect(path).value()).snapshot();
        ASSERT_FALSE(got) << c.answer;
        EXPECT_NE(got.error().text.find(c.error_part), std::string::npos) << got.error().text;
    }
}

TEST_F(StorageServiceTest, ClientGivesUpOnASilentService)
{
    auto path = dir / "silent.sock";
    FakeServer server(path, std::nullopt);
    // The 100 ms limit keeps the test short. The stream then moves into a temporary client that is
    // gone after the next statement, which ends the server's second read and lets its destructor
    // join.
    auto stream = UnixStream::connect(path, std::chrono::milliseconds(100)).value();
    auto got = StorageClient(std::move(stream)).snapshot();
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().text, "The sync storage service did not answer in time");
    EXPECT_EQ(got.error().kind, vesk::ErrorKind::TimedOut);
}

TEST(StoragePath, UnderTheSystemRoot)
{
    EXPECT_EQ(socket_path(vesk::SystemPaths("/tmp/root")), fs::path("/tmp/root/run/vesk/fs-storage.sock"));
}

} // namespace
