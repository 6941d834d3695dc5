/*
 * Builds the command lines and setup JSON for pairing, setup and home-server upkeep, and turns
 * tool output into text for the page. Nothing is run here: each builder answers a program path
 * resolved through SystemPaths and a list of separate arguments. A command that names a device is
 * built only after both of its node ids parse as endpoint ids. On the way back,
 * command_output_text tidies a tool's bytes into a message and peer_status_from_output reads a
 * JSON status.
 */
#include "panes/devices_sync/mesh_commands.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "mesh/endpoint_addr.hpp"

namespace settings::panes::device_mesh {

namespace {

using Json = nlohmann::ordered_json;

// Interactive leaves the switch for the final return, which also answers for a value outside the
// enum.
std::string_view setup_role(vesk_relay::DeviceRole role)
{
    switch (role) {
    case vesk_relay::DeviceRole::AlwaysOn:
        return "always-on";
    case vesk_relay::DeviceRole::Hybrid:
        return "hybrid";
    case vesk_relay::DeviceRole::Interactive:
        break;
    }
    return "interactive";
}

// Pinned has no word of its own in the setup JSON: it is written as on-demand, like OnDemand
// itself.
std::string_view setup_policy(vesk_relay::ReplicationPolicy policy)
{
    switch (policy) {
    case vesk_relay::ReplicationPolicy::WorkspaceOnly:
        return "workspace-only";
    case vesk_relay::ReplicationPolicy::Full:
        return "full";
    case vesk_relay::ReplicationPolicy::OnDemand:
    case vesk_relay::ReplicationPolicy::Pinned:
        break;
    }
    return "on-demand";
}

bool valid_utf8(std::string_view text)
{
    // The JSON library's dump throws on text that is not UTF-8, so a trial dump serves as the
    // check.
    try {
        (void)Json(std::string(text)).dump();
        return true;
    } catch (const nlohmann::json::exception&) {
        return false;
    }
}

// Decodes one UTF-8 sequence at `i`; U+FFFD and one byte for an invalid one.
char32_t next_code_point(std::string_view s, std::size_t& i)
{
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char b = byte(i);
    // The leading byte gives the length; 0 marks a byte that cannot start a sequence, such as a
    // stray continuation byte. A sequence cut off by the end of the text is treated the same way.
    std::size_t length = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
    if (length == 0 || i + length > s.size()) {
        ++i;
        return 0xFFFD;
    }
    char32_t cp = length == 1 ? b : length == 2 ? (b & 0x1F) : length == 3 ? (b & 0x0F) : (b & 0x07);
    for (std::size_t k = 1; k < length; ++k) {
        // Only one byte is consumed on a broken sequence, so the byte that broke it is decoded
        // afresh: C3 41 gives U+FFFD and then A.
        if ((byte(i + k) & 0xC0) != 0x80) {
            ++i;
            return 0xFFFD;
        }
        cp = (cp << 6) | (byte(i + k) & 0x3F);
    }
    // Indexed by length, the smallest code point that needs that many bytes. It refuses overlong
    // forms: C0 80 decodes to 0, below the 0x80 a two-byte sequence must reach.
    static constexpr char32_t minimum[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < minimum[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++i;
        return 0xFFFD;
    }
    i += length;
    return cp;
}

// Expects a valid code point, as next_code_point gives. U+00B7, for example, takes the two-byte
// branch and becomes C2 B7.
void append_utf8(std::string& out, char32_t cp)
{
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

bool is_space(char32_t cp) { return cp == ' ' || (cp >= 0x09 && cp <= 0x0D) || cp == 0x85 || cp == 0xA0; }
bool is_control(char32_t cp) { return cp <= 0x1F || (cp >= 0x7F && cp <= 0x9F); }

} // namespace

bool valid_node_id(std::string_view text) { return vesk_endpoint::EndpointId::parse(text).has_value(); }

vesk::Status check_candidate(const ::device_mesh::PairCandidate& candidate)
{
    if (!valid_node_id(candidate.device_node_id) || !valid_node_id(candidate.relay_service_node_id))
        return vesk::fail("the device's node ids are not valid endpoint ids");
    return {};
}

vesk::Status check_home_peer(const vesk_relay::home_peer::HomePeerRegistration& peer)
{
    if (!valid_node_id(peer.device_node_id) || !valid_node_id(peer.relay_service_node_id))
        return vesk::fail("this home server's registration holds an invalid node id");
    return {};
}

// Works on code points, not bytes, so that neither trimming nor the length limit can cut a
// character in half. Output that is empty or all white space gives the fallback.
std::string command_output_text(std::string_view bytes, std::string_view fallback)
{
    std::u32string points;
    for (std::size_t i = 0; i < bytes.size();)
        points.push_back(next_code_point(bytes, i));
    std::size_t first = 0;
    std::size_t last = points.size();
    while (first < last && is_space(points[first]))
        ++first;
    while (last > first && is_space(points[last - 1]))
        --last;
    if (first == last)
        return std::string(fallback);
    // A tool names itself before its message ("vesk-enroll: no device
    // answered"); the person reads the message, not the tool's name.
    for (std::string_view tool : {enroll_path, relay_admin_path, control_tool_path}) {
        std::string_view name = tool.substr(tool.rfind('/') + 1);
        std::u32string prefix(name.begin(), name.end());
        prefix += U": ";
        // The comparison can reach into the trimmed tail, so the second test is needed: output of
        // just "vesk-enroll: " keeps the name rather than leaving an empty message.
        if (points.compare(first, prefix.size(), prefix) == 0 && first + prefix.size() < last) {
            first += prefix.size();
            break;
        }
    }
    std::string out;
    std::size_t kept = 0;
    // Only characters written count towards the 512, which can be up to 2048 bytes. Control
    // characters are dropped, not replaced, so a line break inside the message joins its two
    // lines.
    for (std::size_t i = first; i < last && kept < 512; ++i) {
        if (is_control(points[i]))
            continue;
        append_utf8(out, points[i]);
        ++kept;
    }
    return out;
}

std::uint64_t unix_millis(std::chrono::system_clock::time_point now)
{
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
    // A clock set before 1970 gives 0 instead of wrapping to a huge unsigned number.
    return ms < 0 ? 0 : static_cast<std::uint64_t>(ms);
}

std::string last_seen_label(std::uint64_t seen_ms, std::uint64_t now_ms)
{
    // A sighting later than now, as when clocks disagree, counts as age 0 instead of underflowing.
    // Units round down and stop at hours: 150,000 ms reads as 2 min, 49 hours as 49 h.
    std::uint64_t age = now_ms > seen_ms ? now_ms - seen_ms : 0;
    if (now_ms == 0 || age < 60'000)
        return "Offline \u00b7 Last seen just now";
    if (age < 3'600'000)
        return fmt::format("Offline \u00b7 Last seen {} min ago", age / 60'000);
    return fmt::format("Offline \u00b7 Last seen {} h ago", age / 3'600'000);
}

vesk::Result<std::string> system_setup_json(const std::filesystem::path& identity_root,
                                            const vesk_relay::RelayConfig& config)
{
    std::string root = identity_root.string();
    // Checked first because the dump at the end would throw on a path that is not UTF-8.
    if (!valid_utf8(root))
        return vesk::fail("the identity root is not UTF-8 text");
    Json ids = Json::array();
    Json workspaces = Json::array();
    for (const auto& binding : config.bindings) {
        ids.push_back(binding.workspace_id);
        Json workspace = Json::object();
        workspace["id"] = binding.workspace_id;
        workspace["replication"] = setup_policy(binding.policy);
        workspaces.push_back(std::move(workspace));
    }
    Json out = Json::object();
    out["identity_root"] = root;
    out["role"] = setup_role(config.role);
    out["workspace_ids"] = std::move(ids);
    // The single value is the first binding's policy, or on-demand when there are no bindings.
    out["replication"] = config.bindings.empty() ? std::string_view("on-demand")
                                                 : setup_policy(config.bindings.front().policy);
    out["inbound_relay"] = config.inbound_relay;
    out["remote_control_relay"] = config.remote_control_relay;
    out["app_serving"] = config.app_serving;
    out["compute"] = config.compute;
    // Each binding keeps its own policy: the single "replication" above
    // would give every workspace the first one's.
    out["workspaces"] = std::move(workspaces);
    return out.dump();
}

bounded_command::PreparedCommand setup_command(const vesk::SystemPaths& paths, std::string setup_json)
{
    // pkexec is the program and the control tool its first argument; the whole setup JSON travels
    // as one argument.
    return {paths.resolve(pkexec_path).string(), {std::string(control_tool_path), "apply", std::move(setup_json)}};
}

bounded_command::PreparedCommand discovery_command(const vesk::SystemPaths& paths, PairingKind kind)
{
    return {paths.resolve(enroll_path).string(),
            {kind == PairingKind::HomeServer ? "discover" : "discover-device", "--timeout", "15"}};
}

vesk::Result<bounded_command::PreparedCommand> approval_command(const vesk::SystemPaths& paths, PairingKind kind,
                                                                const std::filesystem::path& identity_root,
                                                                const std::optional<std::filesystem::path>& identity_dir,
                                                                const ::device_mesh::PairCandidate& candidate,
                                                                const std::vector<std::uint64_t>& workspace_ids)
{
    // Refuses a malformed id before it can reach the command line of a privileged tool.
    VESK_TRY_VOID(check_candidate(candidate));
    bounded_command::PreparedCommand command{paths.resolve(pkexec_path).string(), {std::string(control_tool_path)}};
    auto& args = command.args;
    if (kind == PairingKind::HomeServer) {
        args.insert(args.end(), {"approve-enrollment", "--identity-root", identity_root.string()});
    } else {
        // Only pairing a device needs the identity directory; a home server is approved without
        // one.
        if (!identity_dir)
            return vesk::fail("no identity directory is known");
        args.insert(args.end(),
                    {"approve-device", "--identity-root", identity_root.string(), "--identity-dir", identity_dir->string()});
    }
    // Both ids are passed as expected values, tying the approval to the candidate given here.
    args.insert(args.end(), {"--expected-device", candidate.device_node_id, "--expected-service",
                             candidate.relay_service_node_id});
    // The flag is repeated per workspace: ids 4 and 7 give --workspace-id 4 --workspace-id 7. When
    // a device is paired, the ids are ignored.
    if (kind == PairingKind::HomeServer)
        for (auto id : workspace_ids)
            args.insert(args.end(), {"--workspace-id", std::to_string(id)});
    return command;
}

vesk::Result<bounded_command::PreparedCommand> relay_admin_command(
    const vesk::SystemPaths& paths, std::string_view verb, const std::filesystem::path& identity_root,
    const vesk_relay::home_peer::HomePeerRegistration& peer, const std::optional<std::string>& label)
{
    VESK_TRY_VOID(check_home_peer(peer));
    bounded_command::PreparedCommand command{
        paths.resolve(relay_admin_path).string(),
        {std::string(verb), "--identity-root", identity_root.string(), "--device", peer.device_node_id, "--service",
         peer.relay_service_node_id}};
    // No label leaves the flag out, while an empty label is still passed on.
    if (label)
        command.args.insert(command.args.end(), {"--label", *label});
    return command;
}

bounded_command::PreparedCommand retry_removals_command(const vesk::SystemPaths& paths,
                                                        const std::filesystem::path& identity_root)
{
    return {paths.resolve(relay_admin_path).string(),
            {"home-peer-retry-removals", "--identity-root", identity_root.string()}};
}

std::optional<std::string> peer_status_from_output(std::string_view stdout_bytes)
{
    // Parsing without exceptions lets output that is not JSON answer none instead of throwing.
    Json status = Json::parse(stdout_bytes, nullptr, false);
    if (status.is_discarded())
        return std::nullopt;
    // A missing member, or one that is not a boolean, counts as false, so JSON of an unexpected
    // shape ends as "Syncing files".
    auto is_true = [&](const char* key) {
        if (!status.is_object())
            return false;
        auto it = status.find(key);
        return it != status.end() && it->is_boolean() && it->get<bool>();
    };
    // Tested first, so a removed peer reads as Removed even if its files are also marked ready.
    if (is_true("decommissioned"))
        return "Removed";
    if (is_true("files_ready"))
        return "Online \u00b7 Files ready";
    return "Online \u00b7 Syncing files";
}

} // namespace settings::panes::device_mesh
