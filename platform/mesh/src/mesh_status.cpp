/*
 * Judges the relay's health from files on disk, and loads roaming provenance together with its
 * file time. Health is decided in stages: metrics must be recent and loadable, and then an
 * always-on device with full replication is also judged by its replication status file. The caller
 * passes in the current time, so both freshness tests use the same instant.
 */
#include "mesh/mesh_status.hpp"

#include <limits>

#include "base/json/value.hpp"
#include "base/stored_json.hpp"

namespace device_mesh {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t status_size_limit = 1u << 20;
// The comparison below is strict, so an age of 5000 ms is still fresh and 5001 ms is not.
constexpr std::uint64_t fresh_update_ms = 5001;

bool replication_ready(const fs::path& status_file, std::chrono::system_clock::time_point now)
{
    auto text = vesk::read_stored_json(status_file, status_size_limit);
    if (!text)
        return false;
    auto status = vesk::json::parse(*text);
    if (!status || !status->if_object())
        return false;
    const auto* state = status->find("state");
    const auto* full = status->find("full_content_replication");
    const auto* updated = status->find("updated_at_ms");
    const bool fresh = [&] {
        auto since = now.time_since_epoch();
        if (since.count() < 0)
            return true; // a clock before 1970 cannot judge freshness
        auto now_ms = static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
        const std::uint64_t* at = updated ? updated->if_unsigned() : nullptr;
        // A time in the future counts as age 0, which also avoids unsigned wraparound. A missing
        // or unusable time is treated as 0, making the age the whole of now_ms. With now at 10000,
        // a stamp of 6000 gives 4000 and is fresh, while 4000 gives 6000 and is stale.
        std::uint64_t age = at ? (now_ms > *at ? now_ms - *at : 0) : now_ms;
        return age < fresh_update_ms;
    }();
    return state && state->if_string() && *state->if_string() == "ready" && full && full->if_bool() &&
           *full->if_bool() && fresh;
}

} // namespace

std::optional<fs::file_time_type> modification_time(const fs::path& file)
{
    // The error_code overload reports a missing or unreadable file as nothing instead of throwing.
    std::error_code ec;
    auto time = fs::last_write_time(file, ec);
    if (ec)
        return std::nullopt;
    return time;
}

RelayHealth relay_metrics(const vesk_relay::RelayConfig& config, const vesk::SystemPaths& system,
                          std::chrono::system_clock::time_point now)
{
    const fs::path metrics = system.resolve(config.metrics_dir.string()) / "metrics.json";
    auto modified = modification_time(metrics);
    if (!modified)
        return RelayHealth::Offline;
    // File times use their own clock, whose epoch may differ, so they must be converted before
    // comparison with now. A file dated in the future gets age zero.
    const auto changed = std::chrono::file_clock::to_sys(*modified);
    const auto age = changed > now ? std::chrono::system_clock::duration::zero() : now - changed;
    if (age > metrics_freshness)
        return RelayHealth::Offline;
    if (!vesk_relay::store::load_metrics(metrics))
        return RelayHealth::Offline;
    // Ready and Syncing apply only to an always-on device with full content replication; others
    // stop at Online.
    if (config.role != vesk_relay::DeviceRole::AlwaysOn || !config.full_content_replication)
        return RelayHealth::Online;
    return replication_ready(system.resolve(config.replication_status.string()), now) ? RelayHealth::Ready
                                                                                       : RelayHealth::Syncing;
}

ProvenanceRead load_roaming_provenance(const fs::path& file)
{
    ProvenanceRead read;
    read.modified = modification_time(file);
    // With no file time, provenance and error both stay empty, so absence is distinct from a
    // failed load. Taking the time before loading means that a write in between leaves an older
    // time beside newer content, not the reverse.
    if (!read.modified)
        return read;
    auto loaded = settings_store::roaming_provenance::RoamingProvenance::load_at(file);
    if (loaded)
        read.provenance = std::move(*loaded);
    else
        read.error = "Roaming provenance is unavailable; no conflict decision is shown: " + loaded.error().display();
    return read;
}

} // namespace device_mesh
