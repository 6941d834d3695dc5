/*
 * Reads the small JSON files that describe workspaces, home peers, their health and pending
 * removals, and records when a peer was last seen. The loaders share one bounded reader and treat
 * an unusable document as empty, so their callers cannot tell a missing file from a damaged one.
 * Recording a sighting is the only write, and unlike the loaders it reports failure.
 */
#include "mesh/mesh_files.hpp"

#include <algorithm>
#include <set>

#include "base/json/codec.hpp"
#include "base/stored_json.hpp"
#include "settings_store/stored_file.hpp"

#include <nlohmann/json.hpp>

namespace device_mesh {

namespace fs = std::filesystem;

namespace {

// The parsed document of a small mesh file, or nothing when the file is
// missing, too large, too deep or not JSON.
std::optional<vesk::json::Value> read_document(const fs::path& path)
{
    auto text = vesk::read_stored_json(path, mesh_file_size_limit);
    if (!text)
        return std::nullopt;
    auto value = vesk::json::parse(*text);
    if (!value)
        return std::nullopt;
    return std::move(*value);
}

} // namespace

// Entries that are not objects or yield no id are skipped, without failing the rest. Repeated ids
// are kept.
std::vector<WorkspaceEntry> read_workspace_records(const vesk::json::Value& workspaces)
{
    std::vector<WorkspaceEntry> out;
    const vesk::json::Array* items = workspaces.if_array();
    if (!items)
        return out;
    for (const auto& item : *items) {
        if (!item.if_object())
            continue;
        std::optional<std::uint64_t> id;
        // The room text takes precedence; the numeric id is consulted only when the room is
        // absent, not a string or gives no workspace id.
        if (const auto* room = item.find("room"); room && room->if_string())
            if (auto room_id = vesk_relay::room_workspace_id(*room->if_string()))
                id = *room_id;
        if (!id)
            if (const auto* number = item.find("id"); number && number->if_unsigned())
                id = *number->if_unsigned();
        if (!id)
            continue;
        const auto* name = item.find("name");
        out.push_back(WorkspaceEntry{name && name->if_string() ? *name->if_string() : std::string("Workspace"), *id});
    }
    return out;
}

// Saved workspaces come first because they carry names, and configured bindings only fill the
// gaps. With 7 saved as "Home" and bindings for 7 and 9, the result is "Home" and "Workspace 9".
std::vector<WorkspaceEntry> load_workspaces(const vesk_relay::RelayConfig& config,
                                            const std::optional<fs::path>& state_file)
{
    std::vector<WorkspaceEntry> out;
    if (state_file)
        if (auto document = read_document(*state_file))
            if (const auto* workspaces = document->find("workspaces"))
                out = read_workspace_records(*workspaces);
    std::set<std::uint64_t> listed;
    for (const auto& entry : out)
        listed.insert(entry.id);
    // The insert reports true only for a new id, so this also drops a binding that repeats an
    // earlier one.
    for (const auto& binding : config.bindings)
        if (listed.insert(binding.workspace_id).second)
            out.push_back(WorkspaceEntry{"Workspace " + std::to_string(binding.workspace_id), binding.workspace_id});
    // Names compare character by character, which puts "Workspace 10" before "Workspace 9". The id
    // settles equal names.
    std::stable_sort(out.begin(), out.end(), [](const WorkspaceEntry& a, const WorkspaceEntry& b) {
        if (a.name != b.name)
            return a.name < b.name;
        return a.id < b.id;
    });
    return out;
}

std::vector<vesk_relay::home_peer::HomePeerRegistration> load_home_peers(const fs::path& identity_root)
{
    auto document = read_document(identity_root / "home-peers.json");
    if (!document)
        return {};
    // A document that does not decode as a list of registrations gives an empty list, the same as
    // no file.
    auto peers = vesk::json::from_json<std::vector<vesk_relay::home_peer::HomePeerRegistration>>(*document);
    return peers ? std::move(*peers) : std::vector<vesk_relay::home_peer::HomePeerRegistration>{};
}

fs::path home_peer_health_path(const fs::path& identity_root)
{
    return identity_root / "home-peer-health.json";
}

HomePeerHealth load_home_peer_health(const fs::path& identity_root)
{
    auto document = read_document(home_peer_health_path(identity_root));
    if (!document)
        return {};
    auto health = vesk::json::from_json<HomePeerHealth>(*document);
    return health ? std::move(*health) : HomePeerHealth{};
}

// Adds or replaces the time for one node and leaves the other members of the document as they
// were. The path is the one load_home_peer_health reads, and the same size limit applies to both.
vesk::Status record_home_peer_seen(const fs::path& identity_root, const std::string& node_id, std::uint64_t unix_ms,
                                   const fs::path& system_root)
{
    settings_store::StoredFileRules rules;
    rules.size_limit = mesh_file_size_limit;
    // Read and write for the owner, nothing for group or others.
    rules.mode = 0600;
    rules.content_name = "home server health record";
    rules.within = system_root;
    auto recorded = settings_store::change_json_file(
        home_peer_health_path(identity_root),
        [&](nlohmann::ordered_json& document) -> vesk::Status {
            document[node_id] = unix_ms;
            return {};
        },
        rules);
    if (!recorded)
        return std::unexpected(std::move(recorded.error()));
    return {};
}

fs::path pending_removals_path(const fs::path& identity_root)
{
    return identity_root / "pending-home-peer-decommissions.json";
}

// Only a readable, non-empty array counts as pending work. The contents of its items are not
// checked.
bool has_pending_removals(const fs::path& identity_root)
{
    auto document = read_document(pending_removals_path(identity_root));
    if (!document)
        return false;
    const auto* items = document->if_array();
    return items && !items->empty();
}

} // namespace device_mesh
