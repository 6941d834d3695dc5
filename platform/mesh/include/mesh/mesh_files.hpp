#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/json/value.hpp"
#include "base/result.hpp"
#include "mesh/home_peer.hpp"
#include "mesh/relay_config.hpp"

// The device-mesh files shared with the desktop's relay, enrolment and
// home-peer tools. Of these the program changes only the health file.
//
//   workspace list      <configuration root>/state.json   {"workspaces": [{"room", "id", "name"}...]}
//   home peers          <identity root>/home-peers.json    [HomePeerRegistration...]
//   home-peer health    <identity root>/home-peer-health.json   {"<device node id>": <unix ms>...}
//   pending removals    <identity root>/pending-home-peer-decommissions.json   [any...]
//
// Every reader degrades to an empty value (and says nothing) when its file is
// missing, too large or unreadable; every file is read with a size limit.
// The pending removals are re-read while the pane is shown: read them through
// mesh_job.hpp, off the user-interface thread.
namespace device_mesh {

// One workspace known on this device.
struct WorkspaceEntry {
    std::string name;
    std::uint64_t id = 0;
    friend bool operator==(const WorkspaceEntry&, const WorkspaceEntry&) = default;
};

inline constexpr std::size_t mesh_file_size_limit = 1u << 20;

// The entries of a "workspaces" array, in its order. Of each object: the id
// is the relay's id of "room" when the relay accepts the room, else the
// unsigned "id"; an object with neither (or not an object) is skipped. The
// name is "name", or "Workspace" when that is absent or not a string.
std::vector<WorkspaceEntry> read_workspace_records(const vesk::json::Value& workspaces);

// The workspaces of the workspace list file at `state_file` (none when it is
// not given, missing or unreadable), then "Workspace <id>" for every binding
// of the relay configuration not listed there, sorted by name (byte-wise),
// then id, stably. Never fails.
std::vector<WorkspaceEntry> load_workspaces(const vesk_relay::RelayConfig& config,
                                            const std::optional<std::filesystem::path>& state_file);

// The registered home peers in file order; empty when the file is missing,
// larger than 1 MiB or not a valid array of registrations.
std::vector<vesk_relay::home_peer::HomePeerRegistration> load_home_peers(const std::filesystem::path& identity_root);

// Last successful status check per home peer (node id to Unix milliseconds).
using HomePeerHealth = std::map<std::string, std::uint64_t>;

std::filesystem::path home_peer_health_path(const std::filesystem::path& identity_root);
// Empty when the file is missing, larger than 1 MiB or not an object of
// unsigned integers.
HomePeerHealth load_home_peer_health(const std::filesystem::path& identity_root);
// Records that `node_id` answered a status check at `unix_ms`, on the
// store's one write path (stored_file.hpp): under the file's lock, every
// other entry as it stands in the file, mode 0600. A file that does not read
// refuses and is left as it is. When the identity root lies in
// `system_root`, never through a link leading out of it.
vesk::Status record_home_peer_seen(const std::filesystem::path& identity_root, const std::string& node_id,
                                   std::uint64_t unix_ms, const std::filesystem::path& system_root = {});

std::filesystem::path pending_removals_path(const std::filesystem::path& identity_root);
// Whether the pending-removals file holds at least one entry. A missing,
// unreadable or oversized file, or one that is not an array, holds none.
bool has_pending_removals(const std::filesystem::path& identity_root);

} // namespace device_mesh
