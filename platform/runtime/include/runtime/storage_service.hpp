#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <sys/types.h>
#include <unistd.h>
#include <thread>
#include <vector>

#include "base/result.hpp"
#include "runtime/storage.hpp"

// The sync-storage service end of the socket. It answers requests from the
// backend it is given; the simulated machine starts it when the real socket
// is absent, tests on a temporary path.
namespace runtime_fs::storage {

class StorageBackend {
public:
    virtual ~StorageBackend() = default;
    virtual vesk::Result<SyncSnapshot> snapshot() = 0;
    virtual vesk::Result<EvictionReport> evict(const std::vector<EvictionSelection>& selections) = 0;
};

// A backend holding its state in memory. Evicting an item frees its
// reclaimable bytes: they move from the device's share to the remote-only
// share of the first usage record.
class MemoryStorageBackend final : public StorageBackend {
public:
    explicit MemoryStorageBackend(SyncSnapshot state) : state_(std::move(state)) {}

    vesk::Result<SyncSnapshot> snapshot() override;
    vesk::Result<EvictionReport> evict(const std::vector<EvictionSelection>& selections) override;

private:
    std::mutex mutex_;
    SyncSnapshot state_;
};

struct ServiceOptions {
    // Only this user may talk to the service (checked with SO_PEERCRED).
    uid_t allowed_uid = ::geteuid();
    // How long one connection may take to send its request.
    std::chrono::milliseconds request_timeout{5000};
};

// Listens on a socket of mode 0600 and serves one connection at a time on
// its own thread. Dropping the service stops the thread and removes the
// socket it created.
class StorageService {
public:
    static vesk::Result<std::unique_ptr<StorageService>> start(const std::filesystem::path& socket,
        std::shared_ptr<StorageBackend> backend, ServiceOptions options = {});

    ~StorageService();
    StorageService(const StorageService&) = delete;
    StorageService& operator=(const StorageService&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    StorageService() = default;
    void serve();
    void answer(int fd);

    std::filesystem::path path_;
    std::shared_ptr<StorageBackend> backend_;
    ServiceOptions options_;
    int listen_fd_ = -1;
    int stop_fd_ = -1;
    dev_t socket_dev_ = 0;
    ino_t socket_ino_ = 0;
    std::jthread thread_;
};

} // namespace runtime_fs::storage
