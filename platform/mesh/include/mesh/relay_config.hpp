#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

// The relay configuration ("/etc/vesk/relay.toml"), read with toml++:
//
//   role = "interactive"                 # "interactive" | "always-on" | "hybrid"
//   full_content_replication = false
//   always_reachable = false             # accept peers while no session is active
//   metrics_dir = "/var/lib/vesk/relay"
//   replication_status = "/var/lib/vesk/relay/replication-status.json"
//
//   [services]
//   inbound_relay = false
//   remote_control_relay = false
//   app_serving = false
//   compute = false
//
//   [[workspace]]
//   id = 42                              # 0 .. 2^63-1
//   policy = "on-demand"                 # "workspace-only" | "on-demand" | "full" | "pinned"
//   available = true
//   pinned_paths = []
//
// Every key may be left out (it then keeps the default below); a key of the
// wrong type, an unknown role or policy, a negative id or a workspace bound
// twice makes the file unreadable. Unknown keys are ignored so that a newer
// relay's file still loads.
namespace vesk_relay {

enum class DeviceRole : std::uint8_t { Interactive = 0, AlwaysOn = 1, Hybrid = 2 };
enum class ReplicationPolicy : std::uint8_t { WorkspaceOnly = 0, OnDemand = 1, Full = 2, Pinned = 3 };

struct WorkspaceBinding {
    ReplicationPolicy policy = ReplicationPolicy::OnDemand;
    std::vector<std::string> pinned_paths; // folders kept whole under the pinned policy
    std::uint64_t workspace_id = 0;
    bool available = false;
    friend bool operator==(const WorkspaceBinding&, const WorkspaceBinding&) = default;
};

struct ConfigError {
    enum class Kind { NotFound, Io, Syntax, Invalid };
    Kind kind = Kind::Io;
    std::string text;
    const std::string& display() const { return text; }
    bool is_not_found() const { return kind == Kind::NotFound; }
};

struct RelayConfig {
    DeviceRole role = DeviceRole::Interactive;
    bool full_content_replication = false;
    bool always_reachable = false;
    bool inbound_relay = false;
    bool remote_control_relay = false;
    bool app_serving = false;
    bool compute = false;
    std::filesystem::path metrics_dir = "/var/lib/vesk/relay";
    std::filesystem::path replication_status = "/var/lib/vesk/relay/replication-status.json";
    std::vector<WorkspaceBinding> bindings;

    static std::expected<RelayConfig, ConfigError> load(const std::filesystem::path& path);
    static std::expected<RelayConfig, ConfigError> parse(std::string_view toml_text);
    // The configuration of a device that was never set up.
    static RelayConfig defaults() { return {}; }

    // Drops the binding of that workspace; an unknown id changes nothing.
    void remove_workspace(std::uint64_t workspace_id);
    // The file form above (for the system-setup tool).
    std::string to_toml() const;

    friend bool operator==(const RelayConfig&, const RelayConfig&) = default;
};

std::string_view role_name(DeviceRole role);
std::string_view policy_name(ReplicationPolicy policy);

// The workspace id of a room: the first eight bytes of
// SHA-256("vesk.room.v1" 0x00 room), big-endian, with the top bit cleared so
// every id also fits a TOML integer. A room is 1 to 256 bytes of text without
// control characters and not blank.
vesk::Result<std::uint64_t> room_workspace_id(std::string_view room);

namespace store {

// What the relay publishes in its metrics file ("metrics.json"); members
// other than these are ignored.
struct RelayMetrics {
    std::uint64_t uptime_s = 0;
    std::uint32_t connected_peers = 0;
    std::uint64_t relayed_bytes = 0;
};

vesk::Result<RelayMetrics> load_metrics(const std::filesystem::path& path);

} // namespace store

namespace home_peer {

// A home peer's label: 1 to 64 characters of valid UTF-8, no control
// characters, not blank and without white space at either end.
bool valid_home_peer_label(std::string_view text);

} // namespace home_peer

} // namespace vesk_relay
