#pragma once

// The state of the Storage pane and what it does in a synchronisation:
// taking storage commands, the results of its workers (the scan of the
// storage roots, the sync-storage snapshot, an eviction, a cache clean-up)
// and the four handlers. Widgets live in the view.

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "actions/system_operations.hpp"
#include "collab_doc/document.hpp"
#include "os_actions/tool_intent.hpp"
#include "panes/shared/device_local_frame.hpp"
#include "panes/storage/storage_workers.hpp"
#include "widgets/message.hpp"

namespace os_actions {
struct Services;
}

namespace settings::panes::storage {

// What the pane reads and changes.
struct StorageSources {
    // Where the user's storage lies; read when the pane is built.
    std::function<policy::StorageRoots()> discover_roots;
    // The sync-storage service's socket.
    std::filesystem::path socket;
    // Opens Disks and Backups; none on a machine without the desktop's tools.
    std::shared_ptr<os_actions::tool_intent::ToolOpener> tools;

    // The user's folders, the socket under the system root, the services'
    // tool opener.
    static StorageSources from_services(const os_actions::Services* services);
};

// The sentences of the pane.
namespace texts {
inline constexpr std::string_view loading = "Loading synced storage\u2026";
inline constexpr std::string_view no_synced = "No reclaimable synced files are available.";
inline constexpr std::string_view freeing_already = "Synced files are already being freed; wait for that to finish.";
inline constexpr std::string_view no_cache = "No reclaimable application cache is available.";
inline constexpr std::string_view cleaning_already =
    "Application caches are already being cleaned; wait for that to finish.";
inline constexpr std::string_view scan_running = "Storage is still being measured; try again when it has finished.";
inline constexpr std::string_view cleaned = "Application caches cleaned.";
inline constexpr std::string_view nothing_to_clean = "Nothing left to clean: the application caches are already clean.";
inline constexpr std::string_view nothing_to_free = "Nothing left to free: no synced file is stored on this device.";
inline constexpr std::string_view reclaimed = "Synced-file reclamation completed.";
inline constexpr std::string_view service_ended = "Sync storage service ended unexpectedly.";
inline constexpr std::string_view request_ended =
    "The sync storage request ended unexpectedly; nothing was assumed removed.";
inline constexpr std::string_view scan_ended = "Storage could not be measured: the scan ended unexpectedly.";
inline constexpr std::string_view cleanup_ended = "Could not clean application caches: the clean-up ended unexpectedly.";
inline constexpr std::string_view no_tools = "The desktop's tools cannot be opened on this device.";
} // namespace texts

class StorageModel {
public:
    static constexpr DeviceLocalCommand::Tag tag = DeviceLocalCommand::Tag::Storage;
    using Op = actions::StorageOperation;

    // Finds the roots, then starts the scan and the first sync-storage
    // snapshot; measures and reads nothing on this thread.
    explicit StorageModel(StorageSources sources);
    ~StorageModel();

    StorageModel(const StorageModel&) = delete;
    StorageModel& operator=(const StorageModel&) = delete;

    // The loop's wake handle, for the workers to bring it round.
    void set_wake(const vesk_ui::WakeHandle& handle);

    // One synchronisation: the command intake, the workers' results and the
    // handlers, on the pane's form.
    void sync(collab_doc::Document& form, const FrameCells& cells);

    // Starts a new sync-storage snapshot; the result of an older one is
    // dropped.
    void start_snapshot();

    // Publishes a handler's outcome, only while the status cell holds
    // Pending with the key of that operation.
    static bool report_outcome(const FrameCells& cells, const Op& operation, const Outcome& outcome);

    // What the view shows.
    const std::optional<policy::StorageSnapshot>& scan() const { return scan_; }
    bool scanning() const { return scan_receiver_.has_value(); }
    std::size_t scan_done() const { return progress_->done.load(); }
    std::size_t scan_total() const { return progress_->total.load(); }
    const std::optional<std::string>& scan_error() const { return scan_error_; }
    const std::optional<policy::CleanupPreview>& preview() const { return preview_; }
    bool cleaning() const { return cleanup_receiver_.has_value(); }
    // The clean-up was asked for and awaits its confirmation.
    bool cleanup_armed() const { return cleanup_armed_; }
    const std::optional<sync_fs::SyncSnapshot>& sync_snapshot() const { return sync_snapshot_; }
    bool loading_snapshot() const { return snapshot_receiver_.has_value(); }
    // How the reading of the synced storage stands while there is no
    // snapshot: loading, or why the service gave none.
    const std::optional<std::string>& status_text() const { return status_text_; }
    // What the last press came to (an eviction, a clean-up, a tool opened),
    // whoever asked for it; the page's message strip shows it.
    const std::optional<widgets::Message>& message() const { return message_; }
    bool evicting() const { return evicting_; }

    // The view is out of date; answers once.
    bool take_rebuild() { return std::exchange(rebuild_, false); }
    // Some worker has not reported yet.
    bool busy() const
    {
        return scanning() || cleaning() || loading_snapshot() || eviction_receiver_.has_value() || !openings_.empty();
    }
    // Waits up to `limit` for every running worker to finish (tests and the
    // benchmark; the pane itself never waits).
    bool wait_for_workers(std::chrono::milliseconds limit) const;

private:
    void take_scan();
    void take_snapshot();
    void take_eviction(const FrameCells& cells);
    void take_cleanup(const FrameCells& cells);
    void take_openings(const FrameCells& cells);
    void clean_caches(const FrameCells& cells);
    void free_synced(const FrameCells& cells);
    // `tool` names it in a sentence ("disk tool"); `opened` says it opened.
    void open(const FrameCells& cells, const Op& operation, const os_actions::tool_intent::ToolIntent& intent,
              std::string_view tool, std::string_view opened);
    // The outcome is the page's message and the operation's answer.
    void say(const FrameCells& cells, const Op& operation, const Outcome& outcome);

    StorageSources sources_;
    policy::StorageRoots roots_;
    std::shared_ptr<WakeSlot> wake_ = std::make_shared<WakeSlot>();
    std::shared_ptr<ScanProgress> progress_ = std::make_shared<ScanProgress>();

    std::optional<policy::StorageSnapshot> scan_;
    std::optional<std::string> scan_error_;
    std::optional<policy::CleanupPreview> preview_;
    std::optional<sync_fs::SyncSnapshot> sync_snapshot_;
    std::optional<std::string> status_text_;
    std::optional<widgets::Message> message_;
    // Why the sync service gave no snapshot, while it gives none.
    std::optional<std::string> sync_unavailable_;
    bool evicting_ = false;
    // The running eviction or clean-up completes the operation that was
    // pending when it started; a second request must not complete it.
    bool eviction_reports_ = false;
    bool cleanup_reports_ = false;
    bool cleanup_armed_ = false;
    bool rebuild_ = true;
    std::size_t shown_done_ = 0;

    std::optional<OneShotReceiver<ScanResult>> scan_receiver_;
    std::optional<OneShotReceiver<SnapshotResult>> snapshot_receiver_;
    std::optional<OneShotReceiver<EvictionResult>> eviction_receiver_;
    std::optional<OneShotReceiver<CleanupResult>> cleanup_receiver_;
    // Tools being opened beside the interface thread (the opener may wait
    // for the machine's lock); each answers its operation when it ends.
    struct Opening {
        Op operation;
        std::string tool;
        std::string opened;
        OneShotReceiver<vesk::Status> receiver;
    };
    std::vector<Opening> openings_;
};

} // namespace settings::panes::storage
