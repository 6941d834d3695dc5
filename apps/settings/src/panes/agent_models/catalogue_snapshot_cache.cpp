/*
 * Reuses the last result of load_local_model_snapshot, errors included, while it is young enough
 * and the state file's write time and size are unchanged. Each call to snapshot() takes a fresh
 * stamp and compares it with the one kept from the last load.
 */
#include "panes/agent_models/catalogue_snapshot_cache.hpp"

#include "panes/agent_models/model_service.hpp"

namespace settings::panes::agent_models {

CatalogueSnapshotCache::CatalogueSnapshotCache(std::optional<std::filesystem::path> state_file)
    : state_file_(std::move(state_file))
{
}

std::optional<CatalogueSnapshotCache::Stamp> CatalogueSnapshotCache::stamp() const
{
    if (!state_file_)
        return std::nullopt;
    std::error_code ec;
    auto written = std::filesystem::last_write_time(*state_file_, ec);
    if (ec)
        return std::nullopt;
    auto size = std::filesystem::file_size(*state_file_, ec);
    if (ec)
        return std::nullopt;
    return Stamp{written, size};
}

vesk::Result<LocalModelSnapshot> CatalogueSnapshotCache::snapshot()
{
    auto now = std::chrono::steady_clock::now();
    auto current = stamp();
    // An empty stamp (no path, or a failed file query) never matches here, so it forces a load.
    if (last_ && current && read_stamp_ == current && now - read_at_ < max_age)
        return *last_;
    last_ = load_local_model_snapshot();
    // This stamp predates the load, so a file change during the load shows as a mismatch at the
    // next call.
    read_stamp_ = current;
    // The answer's age counts from when it came in.
    read_at_ = std::chrono::steady_clock::now();
    return *last_;
}

} // namespace settings::panes::agent_models
