#pragma once

// The model manager's snapshot as the action catalogue reads it, without
// running the manager at every catalogue build: the toolkit rebuilds the
// catalogue at every structure change (a pane switch, a search keystroke).
// The last answer stands for a second at most, and on the simulated machine
// only while the machine's state file is unchanged (an install or a removal
// shows at the next build); elsewhere (nothing to follow) the manager is
// asked every time. The manager's phases also move with time alone, which
// the second bounds.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>

#include "base/result.hpp"
#include "panes/agent_models/model_snapshot.hpp"

namespace settings::panes::agent_models {

class CatalogueSnapshotCache {
public:
    static constexpr std::chrono::seconds max_age{1};

    // `state_file`: the file the manager's answers follow; none to ask every time.
    explicit CatalogueSnapshotCache(std::optional<std::filesystem::path> state_file);

    // Not for several threads at once: the catalogue is built on the
    // user-interface thread.
    vesk::Result<LocalModelSnapshot> snapshot();

private:
    struct Stamp {
        std::filesystem::file_time_type written;
        std::uintmax_t size = 0;
        bool operator==(const Stamp&) const = default;
    };
    std::optional<Stamp> stamp() const;

    std::optional<std::filesystem::path> state_file_;
    std::optional<Stamp> read_stamp_;
    std::chrono::steady_clock::time_point read_at_{};
    std::optional<vesk::Result<LocalModelSnapshot>> last_;
};

} // namespace settings::panes::agent_models
