#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "base/system_paths.hpp"
#include "mesh/relay_config.hpp"
#include "settings_store/roaming_provenance.hpp"

// What the Devices & Sync pane re-reads while it is shown: this device's
// health as a home peer, from the files the relay keeps up to date, and the
// roaming provenance the settings store publishes. Both are cheap reads of
// small files, with size limits.
namespace device_mesh {

enum class RelayHealth : std::uint8_t { Offline = 0, Online = 1, Syncing = 2, Ready = 3 };

// A metrics file older than this means the relay has stopped.
inline constexpr auto metrics_freshness = std::chrono::seconds(5);

// From the relay configuration's files (system paths, resolved under
// `system`):
// - Offline: "metrics.json" in the metrics folder is missing, was last
//   changed more than five seconds before `now` (a time in the future counts
//   as now), or the relay library cannot read it;
// - Online: otherwise, unless the device is always-on with full-content
//   replication;
// - then Ready when the replication status file says "state": "ready" and
//   "full_content_replication": true with an "updated_at_ms" less than
//   5001 ms before `now`; Syncing otherwise (the file unreadable included).
RelayHealth relay_metrics(const vesk_relay::RelayConfig& config, const vesk::SystemPaths& system,
                          std::chrono::system_clock::time_point now);

// The roaming provenance with the file's modification time. No file (or no
// time to be had): nothing at all. A file that does not read: no
// provenance, the error text "Roaming provenance is unavailable; no conflict
// decision is shown: " + the reader's text, and the time.
struct ProvenanceRead {
    std::optional<settings_store::roaming_provenance::RoamingProvenance> provenance;
    std::optional<std::string> error;
    std::optional<std::filesystem::file_time_type> modified;
};

ProvenanceRead load_roaming_provenance(const std::filesystem::path& file);

// The file's modification time, none when it cannot be had (for noticing a
// change without reading the file).
std::optional<std::filesystem::file_time_type> modification_time(const std::filesystem::path& file);

} // namespace device_mesh
