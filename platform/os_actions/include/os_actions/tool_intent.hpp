#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "base/result.hpp"

// Opening the desktop's other tools at the right place.
namespace os_actions::tool_intent {

// The VPN tool, on one connection when named.
struct VpnTool {
    std::optional<std::string> connection;
    bool named = false;
};
// The current workspace's access settings.
struct WorkspaceAccess {};
// The current workspace's application rules.
struct WorkspaceAppRules {};
// The encrypted identity backup.
struct IdentityBackup {};
struct Disks {};
struct Backups {
    std::uint8_t flags = 0;  // reserved, 0
};

using ToolIntent = std::variant<VpnTool, WorkspaceAccess, WorkspaceAppRules, IdentityBackup, Disks, Backups>;

class ToolOpener {
public:
    virtual ~ToolOpener() = default;
    virtual vesk::Status open_tool(const ToolIntent& intent) = 0;
};

} // namespace os_actions::tool_intent
