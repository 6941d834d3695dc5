#pragma once

// The Storage pane's one-shot workers. Measuring folders and talking to the
// sync-storage service may take long, so each runs on a thread of its own
// that sends one message over its channel and ends; a pane that has gone
// drops the message with the channel.

#include <atomic>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "desktop_policy/storage.hpp"
#include "panes/shared/one_shot.hpp"
#include "runtime/storage.hpp"

namespace settings::panes::storage {

namespace policy = desktop_policy::storage;
namespace sync_fs = runtime_fs::storage;

// What a scan found: the measured entries and the preview of the cache
// clean-up (none without a cache root, or when it cannot be read).
struct ScanResult {
    policy::StorageSnapshot scan;
    std::optional<policy::CleanupPreview> preview;
};

// How far a scan has come, written by its worker and read by the pane.
struct ScanProgress {
    std::atomic<std::size_t> done{0};
    std::atomic<std::size_t> total{0};
};

using SnapshotResult = vesk::Result<sync_fs::SyncSnapshot>;
using EvictionResult = vesk::Result<sync_fs::EvictionReport>;
// What a clean-up came to: the scan taken after it, and whether none of the
// previewed items was there any more to remove.
struct CleanupDone {
    ScanResult after;
    bool nothing_left = false;
};
// A clean-up's error text, or what it came to.
using CleanupResult = vesk::Result<CleanupDone>;

// Measures the roots (telling `progress`, and waking the loop through
// `wake` as it goes) and previews the clean-up. Either may be null.
ScanResult scan_roots(const policy::StorageRoots& roots, ScanProgress* progress, const WakeSlot* wake);

// Each starts its thread and answers the receiving end. When the thread
// cannot start, the channel is closed without a message, which the pane
// takes as a worker that ended unexpectedly. The worker wakes the loop
// through `wake` when it has sent (and, for the scan, as it progresses).
OneShotReceiver<ScanResult> start_scan_worker(policy::StorageRoots roots, std::shared_ptr<ScanProgress> progress,
                                              std::shared_ptr<const WakeSlot> wake);
OneShotReceiver<SnapshotResult> start_snapshot_worker(std::filesystem::path socket,
                                                      std::shared_ptr<const WakeSlot> wake);
// Frees every synced file the service holds reclaimable when it runs; with
// none, answers an empty report.
OneShotReceiver<EvictionResult> start_eviction_worker(std::filesystem::path socket,
                                                      std::shared_ptr<const WakeSlot> wake);
// Removes the previewed items that are still there (never one the preview
// did not list), then scans the roots again.
OneShotReceiver<CleanupResult> start_cleanup_worker(policy::CleanupPreview preview, policy::StorageRoots roots,
                                                    std::shared_ptr<ScanProgress> progress,
                                                    std::shared_ptr<const WakeSlot> wake);

} // namespace settings::panes::storage
