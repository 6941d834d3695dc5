#include "panes/storage/storage_workers.hpp"

#include <chrono>

#include "runtime/unix_stream.hpp"

namespace settings::panes::storage {

namespace {

// How long a connection to the service may take to open; each read and
// write on it is bounded by the stream itself.
constexpr std::chrono::milliseconds connect_limit{3000};

vesk::Result<runtime_fs::UnixStream> connect(const std::filesystem::path& socket)
{
    return runtime_fs::UnixStream::connect(socket, connect_limit);
}

} // namespace

ScanResult scan_roots(const policy::StorageRoots& roots, ScanProgress* progress, const WakeSlot* wake)
{
    // Progress wakes the loop at most every 50 ms, so a large tree does not
    // flood it.
    auto last = std::chrono::steady_clock::now();
    ScanResult result;
    result.scan = policy::scan_storage(roots, [&](std::size_t done, std::size_t total) {
        if (progress == nullptr)
            return;
        progress->total.store(total);
        progress->done.store(done);
        auto now = std::chrono::steady_clock::now();
        if (wake != nullptr && now - last > std::chrono::milliseconds(50)) {
            last = now;
            wake->wake();
        }
    });
    if (roots.cache_root)
        if (auto preview = policy::preview_cache_cleanup(*roots.cache_root))
            result.preview = std::move(*preview);
    return result;
}

OneShotReceiver<ScanResult> start_scan_worker(policy::StorageRoots roots, std::shared_ptr<ScanProgress> progress,
                                              std::shared_ptr<const WakeSlot> wake)
{
    return start_one_shot<ScanResult>(
        [roots = std::move(roots), progress, wake] { return scan_roots(roots, progress.get(), wake.get()); }, wake);
}

OneShotReceiver<SnapshotResult> start_snapshot_worker(std::filesystem::path socket,
                                                      std::shared_ptr<const WakeSlot> wake)
{
    return start_one_shot<SnapshotResult>(
        [socket = std::move(socket)]() -> SnapshotResult {
            auto stream = VESK_TRY(connect(socket));
            return sync_fs::StorageClient(std::move(stream)).snapshot();
        },
        std::move(wake));
}

OneShotReceiver<EvictionResult> start_eviction_worker(std::filesystem::path socket,
                                                      std::shared_ptr<const WakeSlot> wake)
{
    return start_one_shot<EvictionResult>(
        [socket = std::move(socket)]() -> EvictionResult {
            // What the service holds now decides what is freed: a file
            // downloaded or freed by another program since the page read the
            // list is taken as it is.
            auto now = VESK_TRY(sync_fs::StorageClient(VESK_TRY(connect(socket))).snapshot());
            std::vector<sync_fs::EvictionSelection> selections;
            for (const auto& item : now.items)
                if (item.reclaimable != 0)
                    selections.push_back(sync_fs::EvictionSelection::from(item));
            if (selections.empty())
                return sync_fs::EvictionReport{};
            return sync_fs::StorageClient(VESK_TRY(connect(socket))).evict(selections);
        },
        std::move(wake));
}

OneShotReceiver<CleanupResult> start_cleanup_worker(policy::CleanupPreview preview, policy::StorageRoots roots,
                                                    std::shared_ptr<ScanProgress> progress,
                                                    std::shared_ptr<const WakeSlot> wake)
{
    return start_one_shot<CleanupResult>(
        [preview = std::move(preview), roots = std::move(roots), progress, wake]() -> CleanupResult {
            // What is there when the clean-up runs decides what it does: an
            // item already gone (a second clean-up, or the app removed it)
            // is not counted as cleaned again.
            std::vector<std::size_t> positions;
            for (std::size_t i = 0; i < preview.items.size(); ++i) {
                std::error_code error;
                if (std::filesystem::symlink_status(preview.items[i].path, error).type() !=
                    std::filesystem::file_type::not_found)
                    positions.push_back(i);
            }
            if (!positions.empty())
                if (auto removed = policy::apply_cleanup(preview, positions); !removed)
                    return vesk::fail(removed.error().display());
            return CleanupDone{scan_roots(roots, progress.get(), wake.get()), positions.empty()};
        },
        std::move(wake));
}

} // namespace settings::panes::storage
