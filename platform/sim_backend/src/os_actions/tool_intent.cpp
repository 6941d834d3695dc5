/*
 * Simulates opening a desktop tool: the request is checked against the machine's state and then
 * recorded, and no program is started. target_of turns the intent into a tool id, a title and an
 * optional argument, and open_tool does its checks and its recording inside one machine change.
 * The record is a short log under "tools", oldest entry first.
 */
#include "sim_backend/tool_intent.hpp"

#include <fmt/format.h>

#include "sim/machine.hpp"
#include "sim/state_json.hpp"

namespace os_actions::tool_intent {

namespace {

using sim::Json;

constexpr std::size_t opened_kept = 20;

struct Target {
    std::string_view tool;   // id in the machine's list of installed tools
    std::string_view title;  // for messages
    std::optional<std::string> argument;
};

Target target_of(const ToolIntent& intent)
{
    // There is one overload per kind of intent and no catch-all, so a kind added to ToolIntent
    // does not compile until it is handled here.
    struct Visitor {
        Target operator()(const VpnTool& v) const
        {
            // A connection counts only when named is set; otherwise the argument stays empty and
            // open_tool skips the connection lookup.
            return {"vpn", "VPN Kelvo", v.named ? v.connection : std::nullopt};
        }
        Target operator()(const WorkspaceAccess&) const { return {"workspace-access", "Workspace access", {}}; }
        Target operator()(const WorkspaceAppRules&) const { return {"workspace-apps", "Workspace applications", {}}; }
        Target operator()(const IdentityBackup&) const { return {"identity-backup", "Identity backup", {}}; }
        Target operator()(const Disks&) const { return {"disks", "Disks", {}}; }
        Target operator()(const Backups&) const { return {"backups", "Backups", {}}; }
    };
    return std::visit(Visitor{}, intent);
}

} // namespace

SimToolOpener::SimToolOpener(std::shared_ptr<sim::Machine> machine) : machine_(std::move(machine)) {}

vesk::Status SimToolOpener::open_tool(const ToolIntent& intent)
{
    if (const auto* backups = std::get_if<Backups>(&intent); backups && backups->flags != 0)
        return vesk::fail("Unsupported options for Backups");
    auto target = target_of(intent);
    return machine_->change("tool_intent.open_tool", [&](Json& state) -> vesk::Status {
        auto tools = VESK_TRY(sim::member(state, "tools", "No desktop tools are installed"));
        bool installed = false;
        // Entries that are not strings are passed over, as get would throw on them.
        for (const auto& tool : sim::list_at(*tools, "installed"))
            installed = installed || (tool.is_string() && tool.get<std::string>() == target.tool);
        if (!installed)
            return vesk::fail(fmt::format("{} is not installed", target.title));
        // A state without a "network" object is answered like an unknown connection name.
        if (target.tool == "vpn" && target.argument) {
            auto net = state.find("network");
            if (net == state.end() || sim::find_by(sim::list_at(*net, "vpns"), "name", *target.argument) == nullptr)
                return vesk::fail(fmt::format("No VPN connection named {}", *target.argument));
        }
        auto& opened = sim::list_at(*tools, "opened");
        opened.push_back(Json{{"tool", std::string(target.tool)},
                              {"argument", target.argument ? Json(*target.argument) : Json()}});
        // Drops from the front, so the newest 20 stay. A loop also handles a state that began too
        // long: 25 entries plus this one lose six.
        while (opened.size() > opened_kept)
            opened.erase(opened.begin());
        return {};
    });
}

} // namespace os_actions::tool_intent
