#pragma once

// The read-only overview of the out-of-sandbox grants workspaces hold for
// applications, from the desktop's "state.json" in the settings store's
// configuration root.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace settings::panes::permissions {

enum class GrantCategory : std::uint8_t { Files, Camera, Microphone, ScreenSharing, RemoteControl, Network };

struct Grant {
    GrantCategory category = GrantCategory::Files;
    std::string category_label; // "Files", "Camera", ...
    std::string detail;         // "/home/ada/Documents  ·  read-only", "Capture video", ...
    std::string lifetime;       // "Always", "Temporary", "Until log out", "Once"
    friend bool operator==(const Grant&, const Grant&) = default;
};

struct AppGrants {
    std::string app;                 // the application identifier the record names
    std::optional<std::string> name; // the name a person knows it by, where one is known
    std::vector<Grant> grants;       // by category label, then detail
    friend bool operator==(const AppGrants&, const AppGrants&) = default;
};

struct WorkspaceGrants {
    std::string name;
    std::vector<AppGrants> apps; // by application identifier
    friend bool operator==(const WorkspaceGrants&, const WorkspaceGrants&) = default;
};

struct AccessOverview {
    std::vector<WorkspaceGrants> workspaces; // file order, only those with grants
    std::size_t total = 0;
};

// None when the record cannot be read: no configuration root, an unreadable
// file, or text that does not parse (a key given twice included).
std::optional<AccessOverview> load_access_overview(const std::optional<std::filesystem::path>& config_root,
                                                   std::uint64_t now_unix);
std::optional<AccessOverview> parse_access_overview(std::string_view text, std::uint64_t now_unix);

// Gives each application the name `name_of` knows it by.
template <typename NameOf>
void name_apps(AccessOverview& overview, NameOf name_of)
{
    for (auto& workspace : overview.workspaces)
        for (auto& app : workspace.apps)
            app.name = name_of(app.app);
}

// "3 grants across 2 workspaces".
std::string overview_total_text(const AccessOverview& overview);

} // namespace settings::panes::permissions
