/*
 * Reads and writes a relay's TOML configuration, and adds a hash from room name to workspace id, a
 * metrics loader and a label check. RelayConfig::load reads the file and hands its text to parse,
 * which starts from a default RelayConfig and overwrites only the keys it finds. Workspace tables
 * go through read_binding and must carry distinct ids. to_toml writes the same keys back, using
 * enum names that parse accepts. Configuration failures are ConfigErrors, with a line and column
 * when a value in the text is at fault.
 */
#include "mesh/relay_config.hpp"

#include "base/json/codec.hpp"
#include "base/read_file.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fmt/format.h>
#include <openssl/sha.h>
#include <set>
#include <sstream>
#include <sys/stat.h>
#include <toml++/toml.h>

namespace vesk_relay {

namespace {

// 1 MiB (1,048,576 bytes), the limit that load passes to read_file.
constexpr std::size_t max_config_size = 1u << 20;

std::unexpected<ConfigError> config_fail(ConfigError::Kind kind, std::string text)
{
    return std::unexpected(ConfigError{kind, std::move(text)});
}

std::string where(const toml::node& node)
{
    const auto& at = node.source().begin;
    return fmt::format("line {} column {}", at.line, at.column);
}

// Leaves out untouched when the key is absent, so whatever the caller put there is the default.
// value_exact does no conversion: the integer 1 is refused for a bool, not read as true. The
// context goes in front of the key, as in "services: `compute` must be true or false".
template <typename T>
std::expected<void, ConfigError> read_value(const toml::table& table, std::string_view key, T& out, std::string_view context)
{
    const toml::node* node = table.get(key);
    if (!node)
        return {};
    auto value = node->value_exact<T>();
    if (!value) {
        std::string_view expected = std::is_same_v<T, bool> ? "true or false" : std::is_same_v<T, std::int64_t> ? "an integer" : "a string";
        return config_fail(ConfigError::Kind::Invalid,
            fmt::format("{}`{}` must be {} ({})", context, key, expected, where(*node)));
    }
    out = *value;
    return {};
}

// The node serves only to give the position in the error message. Names match exactly, case
// included, and must stay in step with policy_name, or the output of to_toml would no longer
// parse.
std::expected<ReplicationPolicy, ConfigError> policy_from(std::string_view text, const toml::node& node)
{
    constexpr std::pair<std::string_view, ReplicationPolicy> names[] = {{"workspace-only", ReplicationPolicy::WorkspaceOnly},
        {"on-demand", ReplicationPolicy::OnDemand}, {"full", ReplicationPolicy::Full}, {"pinned", ReplicationPolicy::Pinned}};
    for (auto [name, policy] : names)
        if (name == text)
            return policy;
    return config_fail(ConfigError::Kind::Invalid,
        fmt::format("unknown replication policy \"{}\", expected one of workspace-only, on-demand, full, pinned ({})", text, where(node)));
}

// Builds one binding from a workspace table. Only `id` is required; the other keys fall back to
// defaults, and the first bad value refuses the whole table.
std::expected<WorkspaceBinding, ConfigError> read_binding(const toml::node& node)
{
    const toml::table* table = node.as_table();
    if (!table)
        return config_fail(ConfigError::Kind::Invalid, fmt::format("each [[workspace]] must be a table ({})", where(node)));
    WorkspaceBinding binding;
    const toml::node* id = table->get("id");
    if (!id)
        return config_fail(ConfigError::Kind::Invalid, fmt::format("a [[workspace]] has no `id` ({})", where(node)));
    auto id_value = id->value_exact<std::int64_t>();
    // TOML integers are signed 64-bit, so a value cannot exceed INT64_MAX, and ruling out
    // negatives is enough for the cast below.
    if (!id_value || *id_value < 0)
        return config_fail(ConfigError::Kind::Invalid,
            fmt::format("workspace `id` must be an integer from 0 to {} ({})", INT64_MAX, where(*id)));
    binding.workspace_id = static_cast<std::uint64_t>(*id_value);
    std::string policy = "on-demand";
    const std::string context = fmt::format("workspace {}: ", binding.workspace_id);
    if (auto ok = read_value(*table, "policy", policy, context); !ok)
        return std::unexpected(ok.error());
    // When the key is absent the text is the preset "on-demand", which parses; falling back to the
    // table node avoids dereferencing a null pointer.
    auto parsed = policy_from(policy, table->get("policy") ? *table->get("policy") : node);
    if (!parsed)
        return std::unexpected(parsed.error());
    binding.policy = *parsed;
    if (auto ok = read_value(*table, "available", binding.available, context); !ok)
        return std::unexpected(ok.error());
    // The list is read whatever the policy is, and a missing key leaves it empty.
    if (const toml::node* paths = table->get("pinned_paths")) {
        const toml::array* list = paths->as_array();
        if (!list)
            return config_fail(ConfigError::Kind::Invalid, fmt::format("{}`pinned_paths` must be a list ({})", context, where(*paths)));
        for (const toml::node& item : *list) {
            auto text = item.value_exact<std::string>();
            if (!text)
                return config_fail(ConfigError::Kind::Invalid,
                    fmt::format("{}`pinned_paths` must hold strings ({})", context, where(item)));
            binding.pinned_paths.push_back(*text);
        }
    }
    return binding;
}

// Lets toml++ do the quoting and escaping, so a path with a quote or backslash in it reads back
// unchanged.
std::string toml_string(std::string_view text)
{
    std::ostringstream out;
    out << toml::value<std::string>(std::string(text));
    return out.str();
}

} // namespace

std::string_view role_name(DeviceRole role)
{
    switch (role) {
    case DeviceRole::Interactive: return "interactive";
    case DeviceRole::AlwaysOn: return "always-on";
    case DeviceRole::Hybrid: return "hybrid";
    }
    // Reached only by a value outside the enumerators; the cases above return for the named ones.
    return "interactive";
}

std::string_view policy_name(ReplicationPolicy policy)
{
    switch (policy) {
    case ReplicationPolicy::WorkspaceOnly: return "workspace-only";
    case ReplicationPolicy::OnDemand: return "on-demand";
    case ReplicationPolicy::Full: return "full";
    case ReplicationPolicy::Pinned: return "pinned";
    }
    return "on-demand";
}

std::expected<RelayConfig, ConfigError> RelayConfig::parse(std::string_view text)
{
    toml::table root;
    // toml::parse reports bad syntax by throwing; the catch turns that into a ConfigError, so
    // callers handle syntax errors like other failures.
    try {
        root = toml::parse(text);
    } catch (const toml::parse_error& e) {
        const auto& at = e.source().begin;
        return config_fail(ConfigError::Kind::Syntax,
            fmt::format("{} (line {} column {})", e.description(), at.line, at.column));
    }
    RelayConfig config;
    // Starts as the name of the default role, so an absent key passes through the same comparisons
    // and keeps the default.
    std::string role = std::string(role_name(config.role));
    if (auto ok = read_value(root, "role", role, ""); !ok)
        return std::unexpected(ok.error());
    // The final branch may dereference root.get("role"): role_name yields only the three accepted
    // names, so an unknown one must have come from the file.
    if (role == "interactive")
        config.role = DeviceRole::Interactive;
    else if (role == "always-on")
        config.role = DeviceRole::AlwaysOn;
    else if (role == "hybrid")
        config.role = DeviceRole::Hybrid;
    else
        return config_fail(ConfigError::Kind::Invalid,
            fmt::format("unknown role \"{}\", expected one of interactive, always-on, hybrid ({})", role, where(*root.get("role"))));

    // read_value fills strings, not paths, so the two paths pass through text copies and are
    // assigned once the reads have succeeded.
    std::string metrics = config.metrics_dir.string();
    std::string status = config.replication_status.string();
    // All four reads run in list order before the loop looks at a result. With several bad keys
    // the earliest in the list is reported, and the partly filled config is dropped.
    for (auto ok : {read_value(root, "full_content_replication", config.full_content_replication, ""),
             read_value(root, "always_reachable", config.always_reachable, ""), read_value(root, "metrics_dir", metrics, ""),
             read_value(root, "replication_status", status, "")})
        if (!ok)
            return std::unexpected(ok.error());
    config.metrics_dir = metrics;
    config.replication_status = status;

    if (const toml::node* services = root.get("services")) {
        const toml::table* table = services->as_table();
        if (!table)
            return config_fail(ConfigError::Kind::Invalid, fmt::format("`services` must be a table ({})", where(*services)));
        for (auto ok : {read_value(*table, "inbound_relay", config.inbound_relay, "services: "),
                 read_value(*table, "remote_control_relay", config.remote_control_relay, "services: "),
                 read_value(*table, "app_serving", config.app_serving, "services: "),
                 read_value(*table, "compute", config.compute, "services: ")})
            if (!ok)
                return std::unexpected(ok.error());
    }

    if (const toml::node* workspaces = root.get("workspace")) {
        const toml::array* list = workspaces->as_array();
        if (!list)
            return config_fail(ConfigError::Kind::Invalid, fmt::format("`workspace` must be a list of tables ({})", where(*workspaces)));
        std::set<std::uint64_t> seen;
        for (const toml::node& node : *list) {
            auto binding = read_binding(node);
            if (!binding)
                return std::unexpected(binding.error());
            // insert gives false in second when the id is already present: of two tables with id =
            // 7, the later one is refused and its position reported.
            if (!seen.insert(binding->workspace_id).second)
                return config_fail(ConfigError::Kind::Invalid,
                    fmt::format("workspace {} is bound twice ({})", binding->workspace_id, where(node)));
            config.bindings.push_back(std::move(*binding));
        }
    }
    return config;
}

std::expected<RelayConfig, ConfigError> RelayConfig::load(const std::filesystem::path& path)
{
    struct stat st {};
    // Asked before reading so that a missing file gets NotFound; a failure in read_file below is
    // reported as Io.
    if (::stat(path.c_str(), &st) != 0) {
        int saved = errno;
        return config_fail(saved == ENOENT ? ConfigError::Kind::NotFound : ConfigError::Kind::Io,
            fmt::format("{}: {}", path.string(), std::strerror(saved)));
    }
    auto text = vesk::read_file(path, max_config_size);
    if (!text)
        return config_fail(ConfigError::Kind::Io, text.error().text);
    auto config = parse(*text);
    // Puts the path in front of the message but keeps the kind, so callers can still tell Syntax
    // from Invalid.
    if (!config)
        return config_fail(config.error().kind, fmt::format("{}: {}", path.string(), config.error().text));
    return config;
}

// Changes only this object; an id without a binding is no error. Saving the result is up to the
// caller.
void RelayConfig::remove_workspace(std::uint64_t workspace_id)
{
    std::erase_if(bindings, [&](const WorkspaceBinding& b) { return b.workspace_id == workspace_id; });
}

// The top-level keys must come before [services], because in TOML a key after a table header
// belongs to that table. Defaults are written out too, so the text fixes the current values even
// if the defaults later change.
std::string RelayConfig::to_toml() const
{
    std::string out;
    out += fmt::format("role = \"{}\"\n", role_name(role));
    out += fmt::format("full_content_replication = {}\n", full_content_replication);
    out += fmt::format("always_reachable = {}\n", always_reachable);
    out += fmt::format("metrics_dir = {}\n", toml_string(metrics_dir.string()));
    out += fmt::format("replication_status = {}\n", toml_string(replication_status.string()));
    out += "\n[services]\n";
    out += fmt::format("inbound_relay = {}\n", inbound_relay);
    out += fmt::format("remote_control_relay = {}\n", remote_control_relay);
    out += fmt::format("app_serving = {}\n", app_serving);
    out += fmt::format("compute = {}\n", compute);
    for (const auto& binding : bindings) {
        out += "\n[[workspace]]\n";
        out += fmt::format("id = {}\n", binding.workspace_id);
        out += fmt::format("policy = \"{}\"\n", policy_name(binding.policy));
        out += fmt::format("available = {}\n", binding.available);
        std::string paths;
        for (const auto& p : binding.pinned_paths)
            paths += (paths.empty() ? "" : ", ") + toml_string(p);
        out += fmt::format("pinned_paths = [{}]\n", paths);
    }
    return out;
}

// Derives a stable id from the room name, so equal names give equal ids without coordination. The
// bytes are hashed as given: names that differ in case or by a trailing space get different ids.
vesk::Result<std::uint64_t> room_workspace_id(std::string_view room)
{
    if (room.empty() || room.size() > 256)
        return vesk::fail("a room name holds 1 to 256 bytes");
    // Taking unsigned char keeps bytes from 0x80 up, as in UTF-8 names, from comparing as negative
    // and being refused.
    if (std::any_of(room.begin(), room.end(), [](unsigned char c) { return c < 0x20 || c == 0x7f; }))
        return vesk::fail("a room name holds no control characters");
    if (std::all_of(room.begin(), room.end(), [](unsigned char c) { return c == ' ' || c == '\t'; }))
        return vesk::fail("a room name is not blank");
    // The explicit length 13 keeps the NUL after the 12 visible characters, which marks where the
    // prefix ends and the name begins.
    std::string input("vesk.room.v1\0", 13);
    input += room;
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(input.data()), input.size(), digest);
    // Reads the first eight digest bytes as a big-endian number: bytes 01 02 first give an id that
    // begins 0x0102.
    std::uint64_t id = 0;
    for (int i = 0; i < 8; ++i)
        id = (id << 8) | digest[i];
    // Clears the top bit, so the id lies in 0 to INT64_MAX, the range read_binding accepts and a
    // TOML integer can hold.
    return id & 0x7fff'ffff'ffff'ffffull;
}

namespace store {

namespace {

// The JSON shape of the metrics file. load_metrics copies it into RelayMetrics by position, so the
// order there has to match that type's members.
struct MetricsFile {
    std::uint64_t uptime_s = 0;
    std::uint32_t connected_peers = 0;
    std::uint64_t relayed_bytes = 0;
};

constexpr auto describe_json(vesk::json::Tag<MetricsFile>)
{
    using namespace vesk::json;
    return record<MetricsFile>("RelayMetrics", field("uptime_s", &MetricsFile::uptime_s),
        field("connected_peers", &MetricsFile::connected_peers), field("relayed_bytes", &MetricsFile::relayed_bytes));
}

} // namespace

vesk::Result<RelayMetrics> load_metrics(const std::filesystem::path& path)
{
    auto text = VESK_TRY(vesk::read_file(path, 1u << 20));
    auto file = vesk::json::decode<MetricsFile>(text);
    if (!file)
        return vesk::fail(fmt::format("{}: {}", path.string(), file.error().text));
    return RelayMetrics{file->uptime_s, file->connected_peers, file->relayed_bytes};
}

} // namespace store

namespace home_peer {

// Accepts well-formed UTF-8 of 1 to 64 code points, not bytes, without control characters and
// without a space or tab at either end. Spaces inside are allowed.
bool valid_home_peer_label(std::string_view text)
{
    std::size_t characters = 0;
    for (std::size_t i = 0; i < text.size();) {
        auto c = static_cast<unsigned char>(text[i]);
        // The lead byte gives the length: 0xC3 >> 5 is 6, so two bytes. A stray continuation byte
        // such as 0x80 matches no pattern, gets 0 and is refused.
        std::size_t length = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xe ? 3 : (c >> 3) == 0x1e ? 4 : 0;
        if (length == 0 || i + length > text.size())
            return false;
        // The mask keeps the payload bits of the lead byte: 0x1f, 0x0f or 0x07 for lengths 2, 3
        // and 4. For C3 A9 it leaves 3, and the loop makes (3 << 6) | 0x29 = 0xE9.
        std::uint32_t cp = length == 1 ? c : c & (0x7f >> length);
        for (std::size_t k = 1; k < length; ++k) {
            auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xc0) != 0x80)
                return false;
            cp = (cp << 6) | (next & 0x3f);
        }
        // Indexed by length, to refuse overlong forms: C0 AF decodes to 0x2F, below the two-byte
        // minimum of 0x80. Surrogates and values past 0x10ffff are refused as well.
        const std::uint32_t minimum[] = {0, 0, 0x80, 0x800, 0x10000};
        if (cp < minimum[length] || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff))
            return false;
        if (cp < 0x20 || (cp >= 0x7f && cp <= 0x9f))
            return false;
        ++characters;
        i += length;
    }
    // Must precede the last check, since front and back are undefined on an empty view.
    if (characters == 0 || characters > 64)
        return false;
    auto is_space = [](char c) { return c == ' ' || c == '\t'; };
    return !is_space(text.front()) && !is_space(text.back());
}

} // namespace home_peer

} // namespace vesk_relay
