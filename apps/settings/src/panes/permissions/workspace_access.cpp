/*
 * Reads the desktop's record of workspace capabilities and reduces it to the grants worth showing,
 * grouped by workspace and then by application. Loading passes the file's text to the parser,
 * which filters each capability, translates it into display words and sorts the result. A record
 * that cannot be read gives none, while a readable one without matching grants gives an empty
 * overview, so the two can be told apart.
 */
#include "panes/permissions/workspace_access.hpp"

#include <algorithm>
#include <map>

#include <fmt/format.h>

#include "base/json/codec.hpp"
#include "base/read_file.hpp"
#include "mesh/collab_types.hpp"

namespace settings::panes::permissions {


namespace {

using namespace collab_types::caps;

// The labels are picked by the index of the alternative the expiry holds, so their order must
// follow that of the variant's alternatives, and a new alternative needs a label here.
std::string lifetime_label(const Expiry& expiry)
{
    constexpr std::string_view labels[] = {"Always", "Temporary", "Until log out", "Once"};
    return std::string(labels[expiry.value.index()]);
}

// None means the capability has no place in the overview; the caller skips it, so it is not
// counted either. The case numbers are positions in the scope variant and must change together
// with the std::get indices.
std::optional<Grant> grant_of(const CapOverride& cap)
{
    Grant grant;
    grant.lifetime = lifetime_label(cap.expiry);
    const auto& scope = cap.scope.value;
    switch (scope.index()) {
    case 4: { // a path
        // Any verb other than Write and Admin is shown as read-only.
        const bool writes = cap.verb == Verb::Write || cap.verb == Verb::Admin;
        grant.category = GrantCategory::Files;
        grant.category_label = "Files";
        grant.detail = std::get<4>(scope) + "  \u00b7  " + (writes ? "read & write" : "read-only");
        return grant;
    }
    case 5: { // a device
        struct Device {
            std::string_view name;
            GrantCategory category;
            std::string_view label;
            std::string_view detail;
        };
        constexpr Device devices[] = {
            {"camera", GrantCategory::Camera, "Camera", "Capture video"},
            {"microphone", GrantCategory::Microphone, "Microphone", "Capture audio"},
            {"screencast", GrantCategory::ScreenSharing, "Screen sharing", "Stream this workspace"},
            {"remote-desktop", GrantCategory::RemoteControl, "Remote control", "Inject pointer & keyboard"},
        };
        for (const auto& device : devices)
            if (std::get<5>(scope) == device.name) {
                grant.category = device.category;
                grant.category_label = std::string(device.label);
                grant.detail = std::string(device.detail);
                return grant;
            }
        return std::nullopt;
    }
    case 6: { // a network host
        const auto& host = std::get<6>(scope);
        grant.category = GrantCategory::Network;
        grant.category_label = "Network";
        grant.detail = host == "*" ? "Any host" : host;
        return grant;
    }
    default:
        return std::nullopt;
    }
}

} // namespace

std::optional<AccessOverview> parse_access_overview(std::string_view text, std::uint64_t now_unix)
{
    auto tree = vesk::json::decode<collab_types::TreeView>(text);
    if (!tree)
        return std::nullopt;
    AccessOverview overview;
    for (const auto& workspace : tree->workspaces) {
        // The ordered map is what puts the applications in identifier order.
        std::map<std::string, std::vector<Grant>> by_app;
        for (const auto& cap : workspace.capabilities) {
            if (!is_active_app_grant(cap, now_unix))
                continue;
            auto grant = grant_of(cap);
            if (!grant)
                continue;
            // std::get throws if the subject holds another alternative, so this relies on
            // is_active_app_grant having let through only capabilities with a Subject.
            const auto& subject = std::get<Subject>(cap.subject.value);
            by_app[subject.name()].push_back(std::move(*grant));
        }
        if (by_app.empty())
            continue;
        WorkspaceGrants kept{workspace.name, {}};
        for (auto& [app, grants] : by_app) {
            std::ranges::stable_sort(grants, [](const Grant& a, const Grant& b) {
                return a.category_label != b.category_label ? a.category_label < b.category_label
                                                            : a.detail < b.detail;
            });
            // Counted before the grants are moved out on the next line. The name stays empty here
            // until name_apps fills it in.
            overview.total += grants.size();
            kept.apps.push_back({app, std::nullopt, std::move(grants)});
        }
        overview.workspaces.push_back(std::move(kept));
    }
    return overview;
}

std::optional<AccessOverview> load_access_overview(const std::optional<std::filesystem::path>& config_root,
                                                   std::uint64_t now_unix)
{
    if (!config_root)
        return std::nullopt;
    // The read is limited to 16 MiB (16 << 20 = 16,777,216 bytes).
    auto text = vesk::read_file(*config_root / "state.json", 16u << 20);
    if (!text)
        return std::nullopt;
    return parse_access_overview(*text, now_unix);
}

std::string overview_total_text(const AccessOverview& overview)
{
    // Only workspaces that kept a grant are counted. Each noun takes its own plural: 1 and 1 give
    // "1 grant across 1 workspace", 0 and 0 give "0 grants across 0 workspaces".
    const std::size_t workspaces = overview.workspaces.size();
    return fmt::format("{} grant{} across {} workspace{}", overview.total, overview.total == 1 ? "" : "s", workspaces,
                       workspaces == 1 ? "" : "s");
}

} // namespace settings::panes::permissions
