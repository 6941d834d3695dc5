#pragma once

// The command lines of the desktop's device-mesh tools, the system-setup
// document sent to the privileged control tool, and the texts made from the
// tools' output. Pure functions: the pane owns the running commands.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "base/system_paths.hpp"
#include "bounded_command/bounded_command.hpp"
#include "mesh/home_peer.hpp"
#include "mesh/pair_candidate.hpp"
#include "mesh/relay_config.hpp"

namespace settings::panes::device_mesh {

inline constexpr std::string_view pkexec_path = "/usr/bin/pkexec";
inline constexpr std::string_view control_tool_path = "/usr/libexec/vesk-home-peer-control";
inline constexpr std::string_view enroll_path = "/usr/bin/vesk-enroll";
inline constexpr std::string_view relay_admin_path = "/usr/bin/vesk-relay-admin";

inline constexpr std::chrono::seconds setup_limit{120};
inline constexpr std::chrono::seconds discovery_limit{30};
inline constexpr std::chrono::seconds approval_limit{600};
inline constexpr std::chrono::seconds relay_admin_limit{60};

enum class PairingKind : std::uint8_t { HomeServer = 0, PersonalDevice = 1 };

// A device or relay service node id in the endpoint library's text form (64
// hexadecimal digits of a valid key). Ids come from tool output and shared
// files; only such ids ever reach a command line.
bool valid_node_id(std::string_view text);
vesk::Status check_candidate(const ::device_mesh::PairCandidate& candidate);
vesk::Status check_home_peer(const vesk_relay::home_peer::HomePeerRegistration& peer);

// The tool output as one line: UTF-8 with invalid sequences replaced, trimmed,
// control characters dropped, at most 512 characters; `fallback` when empty.
std::string command_output_text(std::string_view bytes, std::string_view fallback);

// "Offline · Last seen just now" / "… 5 min ago" / "… 2 h ago".
std::string last_seen_label(std::uint64_t seen_ms, std::uint64_t now_ms);
std::uint64_t unix_millis(std::chrono::system_clock::time_point now);

// The system-setup document: identity root, role, the bound workspaces with
// each one's own policy, the first binding's policy (for older tools) and the
// four service flags. The identity root must be UTF-8 text.
vesk::Result<std::string> system_setup_json(const std::filesystem::path& identity_root,
                                            const vesk_relay::RelayConfig& config);

bounded_command::PreparedCommand setup_command(const vesk::SystemPaths& paths, std::string setup_json);
bounded_command::PreparedCommand discovery_command(const vesk::SystemPaths& paths, PairingKind kind);
// Approval of a candidate; refused when its ids are not node ids.
// `workspace_ids` only for a home server; `identity_dir` only for a device.
vesk::Result<bounded_command::PreparedCommand> approval_command(const vesk::SystemPaths& paths, PairingKind kind,
                                                                const std::filesystem::path& identity_root,
                                                                const std::optional<std::filesystem::path>& identity_dir,
                                                                const ::device_mesh::PairCandidate& candidate,
                                                                const std::vector<std::uint64_t>& workspace_ids);
// "home-peer-status", "home-peer-rename" (with a label), "home-peer-remove";
// refused when the registration's ids are not node ids.
vesk::Result<bounded_command::PreparedCommand> relay_admin_command(
    const vesk::SystemPaths& paths, std::string_view verb, const std::filesystem::path& identity_root,
    const vesk_relay::home_peer::HomePeerRegistration& peer, const std::optional<std::string>& label);
bounded_command::PreparedCommand retry_removals_command(const vesk::SystemPaths& paths,
                                                        const std::filesystem::path& identity_root);

// The peer's status after a successful relay-administration command: "Removed",
// "Online · Files ready" or "Online · Syncing files"; none when the output is
// not JSON.
std::optional<std::string> peer_status_from_output(std::string_view stdout_bytes);

} // namespace settings::panes::device_mesh
