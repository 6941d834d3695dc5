#pragma once

// The model manager's last answer, shared by the Agent Models pane, which
// posts every snapshot it reads, and the action catalogue, which offers its
// actions from it. The toolkit builds the catalogue on the user-interface
// thread at every structure change (a pane switch, a search keystroke), so
// the catalogue never waits for the manager: it takes the last answer, and
// when that is older than a second or the machine's state file changed
// since, a read starts on a thread of its own for a later build to find.
// Without a file to follow, every look asks for a new read (one at a time).

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <stop_token>

#include "base/result.hpp"
#include "areas/agent_models/background_call.hpp"
#include "areas/agent_models/model_snapshot.hpp"

namespace settings::areas::agent_models {

class SnapshotBoard {
public:
    using Read = std::function<vesk::Result<LocalModelSnapshot>(std::stop_token)>;

    // `state_file`: the file the manager's answers follow; none to ask at
    // every look. `read`: how a snapshot is read; the model manager on PATH
    // when empty. `max_age`: how long an answer stands.
    explicit SnapshotBoard(std::optional<std::filesystem::path> state_file, Read read = {},
                           std::chrono::steady_clock::duration max_age = std::chrono::seconds(1));
    SnapshotBoard(const SnapshotBoard&) = delete;
    SnapshotBoard& operator=(const SnapshotBoard&) = delete;
    ~SnapshotBoard();

    // A snapshot read elsewhere (the pane's), the newest answer from now.
    void post(vesk::Result<LocalModelSnapshot> answer);

    // The last answer, none before the first. Never waits for the manager.
    std::optional<vesk::Result<LocalModelSnapshot>> latest();

    // For tests: waits up to `limit` for a read under way to answer.
    bool wait_for_read(std::chrono::milliseconds limit) const;

private:
    using Clock = std::chrono::steady_clock;
    struct Stamp {
        std::filesystem::file_time_type written;
        std::uintmax_t size = 0;
        bool operator==(const Stamp&) const = default;
    };
    std::optional<Stamp> stamp() const;
    void take_finished_read_locked();

    std::optional<std::filesystem::path> state_file_;
    Read read_;
    Clock::duration max_age_;
    mutable std::mutex mutex_;
    std::optional<vesk::Result<LocalModelSnapshot>> last_;
    std::optional<Stamp> last_stamp_;
    Clock::time_point last_at_{};
    std::optional<BackgroundCall<vesk::Result<LocalModelSnapshot>>> reading_;
    std::optional<Stamp> reading_stamp_;
    Clock::time_point reading_since_{};
};

} // namespace settings::areas::agent_models
