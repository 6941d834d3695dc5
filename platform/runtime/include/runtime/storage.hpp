#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "base/system_paths.hpp"
#include "runtime/unix_stream.hpp"

// The client of the sync-storage service, which listens on a Unix stream
// socket ("/run/vesk/fs-storage.sock").
//
// Wire format: one request and one answer per connection, each a single line
// of compact JSON ended by "\n", at most 4 MiB.
//   request  {"request":"snapshot"}
//            {"request":"evict","selections":[{"name":<text>},...]}
//   answer   {"ok":<snapshot or report>}  or  {"error":<text>}
//   snapshot {"items":[{"name":<text>,"reclaimable":<u64>}...],
//             "usage":[{"synced":<u64>,"local":<u64>,"remote_only":<u64>,
//                       "safe_to_free":<u64>}...],"online":<bool>}
//   report   {"queued":<u64>,"freed_files":<u64>,"freed_bytes":<u64>}
namespace runtime_fs::storage {

struct SyncedFileState {
    std::string name;
    std::uint64_t reclaimable = 0; // bytes the service could free on this device
    friend bool operator==(const SyncedFileState&, const SyncedFileState&) = default;
};

struct StorageUsage {
    std::uint64_t synced = 0;
    std::uint64_t local = 0;
    std::uint64_t remote_only = 0;
    std::uint64_t safe_to_free = 0;
    friend bool operator==(const StorageUsage&, const StorageUsage&) = default;
};

struct SyncSnapshot {
    std::vector<SyncedFileState> items;
    std::vector<StorageUsage> usage;
    bool online = false;
    friend bool operator==(const SyncSnapshot&, const SyncSnapshot&) = default;
};

struct EvictionSelection {
    std::string name;
    static EvictionSelection from(const SyncedFileState& item) { return {item.name}; }
    friend bool operator==(const EvictionSelection&, const EvictionSelection&) = default;
};

struct EvictionReport {
    std::uint64_t queued = 0;
    std::uint64_t freed_files = 0;
    std::uint64_t freed_bytes = 0;
    friend bool operator==(const EvictionReport&, const EvictionReport&) = default;
};

inline constexpr std::size_t max_message_size = 4u << 20;

// "/run/vesk/fs-storage.sock" under the system root.
std::filesystem::path socket_path(const vesk::SystemPaths& paths = vesk::SystemPaths::from_environment());

// One request over one freshly connected stream.
class StorageClient {
public:
    explicit StorageClient(UnixStream stream) : stream_(std::move(stream)) {}

    vesk::Result<SyncSnapshot> snapshot();
    vesk::Result<EvictionReport> evict(const std::vector<EvictionSelection>& selections);

private:
    UnixStream stream_;
};

// The wire codec, shared with the service.
namespace wire {
std::string encode_snapshot_request();
std::string encode_evict_request(const std::vector<EvictionSelection>& selections);
std::string encode_snapshot(const SyncSnapshot& snapshot);
std::string encode_report(const EvictionReport& report);
std::string encode_error(std::string_view text);
} // namespace wire

} // namespace runtime_fs::storage
