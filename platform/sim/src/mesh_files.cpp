#include <array>
#include <charconv>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <sys/stat.h>

#include "mesh/device_fleet.hpp"
#include "mesh/ed25519.hpp"
#include "mesh/relay_config.hpp"
#include "runtime/identity.hpp"
#include "root_files.hpp"
#include "sim/state_json.hpp"

namespace sim {

namespace fs = std::filesystem;

namespace {

std::optional<std::array<std::uint8_t, 32>> key_bytes(std::string_view hex)
{
    if (hex.size() != 64)
        return std::nullopt;
    std::array<std::uint8_t, 32> out{};
    for (std::size_t i = 0; i < out.size(); ++i) {
        auto [end, ec] = std::from_chars(hex.data() + 2 * i, hex.data() + 2 * i + 2, out[i], 16);
        if (ec != std::errc() || end != hex.data() + 2 * i + 2)
            return std::nullopt;
    }
    return out;
}

std::optional<vesk_relay::DeviceRole> role_of(std::string_view name)
{
    for (auto role : {vesk_relay::DeviceRole::Interactive, vesk_relay::DeviceRole::AlwaysOn, vesk_relay::DeviceRole::Hybrid})
        if (vesk_relay::role_name(role) == name)
            return role;
    return std::nullopt;
}

std::optional<vesk_relay::ReplicationPolicy> policy_of(std::string_view name)
{
    using vesk_relay::ReplicationPolicy;
    for (auto policy : {ReplicationPolicy::WorkspaceOnly, ReplicationPolicy::OnDemand, ReplicationPolicy::Full,
                        ReplicationPolicy::Pinned})
        if (vesk_relay::policy_name(policy) == name)
            return policy;
    return std::nullopt;
}

vesk_relay::RelayConfig relay_config_of(const Json& relay)
{
    vesk_relay::RelayConfig config;
    config.role = role_of(text(relay, "role")).value_or(config.role);
    config.full_content_replication = flag(relay, "full_content_replication");
    config.always_reachable = flag(relay, "always_reachable");
    config.inbound_relay = flag(relay, "inbound_relay");
    config.remote_control_relay = flag(relay, "remote_control_relay");
    config.app_serving = flag(relay, "app_serving");
    config.compute = flag(relay, "compute");
    for (const auto& entry : list_at(relay, "workspaces")) {
        auto id = entry.is_object() ? optional_int(entry, "id") : std::nullopt;
        if (!id || *id < 0)
            continue;
        vesk_relay::WorkspaceBinding binding;
        binding.workspace_id = static_cast<std::uint64_t>(*id);
        binding.policy = policy_of(text(entry, "policy")).value_or(binding.policy);
        binding.available = flag(entry, "available", true);
        config.bindings.push_back(std::move(binding));
    }
    return config;
}

std::string hex_of(const vesk_user_identity::PublicKey& key)
{
    std::string out;
    for (auto byte : key)
        out += fmt::format("{:02x}", byte);
    return out;
}

std::string_view bytes_of(const std::array<std::uint8_t, 32>& seed)
{
    return {reinterpret_cast<const char*>(seed.data()), seed.size()};
}

// Key files are derived from the state's seeds alone, and deriving a key
// starts OpenSSL (its configuration, its providers: megabytes touched and
// milliseconds spent on every start). A file written beside the same seed
// before still holds what the seed gives, so it is taken as it stands;
// only a new or changed seed, or a missing file, is derived again.

// The device key pair file (seed, then public key) when it already holds
// this seed.
bool pair_written_for(RootDir& root, const std::string& path, const std::array<std::uint8_t, 32>& seed)
{
    auto now = root.read_file(path, 2 * seed.size());
    return now && now->size() == 2 * seed.size() && now->starts_with(bytes_of(seed));
}

// The public key recorded with the identity when its signing key on file is
// this seed.
std::optional<std::string> recorded_public_key(RootDir& root, const std::string& folder,
                                               const std::array<std::uint8_t, 32>& seed)
{
    auto key = root.read_file(folder + "/signing.key", seed.size());
    if (!key || *key != bytes_of(seed))
        return std::nullopt;
    auto record = root.read_file(folder + "/identity.json", 64 * 1024);
    if (!record)
        return std::nullopt;
    auto parsed = Json::parse(*record, nullptr, false);
    if (!parsed.is_object())
        return std::nullopt;
    auto hex = text(parsed, "public_key");
    if (!key_bytes(hex))
        return std::nullopt;
    return hex;
}


// The user's signing identity (active) and the device fleet that enrolment
// left behind: this device and the machine's personal devices, each
// certificate signed with the identity's key. The fleet is written only when
// there is none: from then on the enrolment and revocation tools own it.
vesk::Status write_identity_and_fleet(const Json& mesh, const std::string& root, RootWriter& out)
{
    auto seed = key_bytes(text(mesh, "user_key_seed"));
    auto identity = mesh.find("identity");
    if (!seed || identity == mesh.end() || !identity->is_object())
        return {};
    auto id = text(*identity, "id");
    if (!runtime_identity::unix::valid_identity_id(id))
        return {};
    const std::string folder = root + "/identities/" + id;
    const std::string fleet_file = root + "/fleets/" + id + ".json";
    auto public_hex = recorded_public_key(out.root(), folder, *seed);
    const bool fleet_written = out.root().exists(fleet_file);
    // The key itself only when something must be derived or signed with it.
    std::optional<vesk_user_identity::Ed25519SigningKey> user;
    if (!public_hex || !fleet_written) {
        auto derived = vesk_user_identity::Ed25519SigningKey::from_seed(*seed);
        if (!derived)
            return {};
        public_hex = hex_of(derived->public_key());
        user.emplace(std::move(*derived));
    }
    VESK_TRY_VOID(out.directory(root + "/identities", 0700));
    VESK_TRY_VOID(out.directory(folder, 0700));
    Json record = {{"id", id},
                   {"label", text(*identity, "label")},
                   {"public_key", *public_hex},
                   {"threshold", 1},
                   {"share_count", 1}};
    VESK_TRY_VOID(out.file(folder + "/identity.json", record.dump(2) + "\n", 0600));
    VESK_TRY_VOID(out.file(folder + "/signing.key", bytes_of(*seed), 0600));
    VESK_TRY_VOID(out.file(root + "/active-identity", id + "\n", 0600));

    if (fleet_written)
        return {};
    auto issued = optional_int(mesh, "fleet_issued_at_ns").value_or(0);
    device_mesh::StoredFleet fleet;
    fleet.identity_id = id;
    auto certify = [&](const vesk_user_identity::PublicKey& device, std::string label, bool host) -> vesk::Status {
        device_mesh::DeviceCert cert;
        cert.user_public_key = user->public_key();
        cert.device_public_key = device;
        cert.device_label = std::move(label);
        cert.capabilities.can_own_workspaces = true;
        cert.capabilities.can_act_as_host = host;
        cert.issued_at_ns = static_cast<std::uint64_t>(std::max<std::int64_t>(issued, 0));
        if (auto signed_cert = vesk_user_identity::cert::sign_device_cert(cert, *user); !signed_cert)
            return vesk::fail(signed_cert.error().display());
        fleet.certificates.push_back(std::move(cert));
        return {};
    };
    if (auto device_seed = key_bytes(text(mesh, "device_key_seed")))
        if (auto device = vesk_user_identity::Ed25519SigningKey::from_seed(*device_seed))
            VESK_TRY_VOID(certify(device->public_key(), text(mesh, "device_label", "This device"), false));
    for (const auto& device : list_at(mesh, "personal_devices"))
        if (device.is_object())
            if (auto key = key_bytes(text(device, "device_node_id")))
                VESK_TRY_VOID(certify(*key, text(device, "label"), flag(device, "can_act_as_host")));
    VESK_TRY_VOID(out.directory(root + "/fleets", 0700));
    return out.file(fleet_file, device_mesh::encode_fleet(fleet), 0600);
}

} // namespace

std::optional<std::string> identity_root_of(const Json& state)
{
    auto mesh = state.find("mesh");
    if (mesh == state.end() || !mesh->is_object())
        return std::nullopt;
    auto root = text(*mesh, "identity_root", "/var/lib/vesk");
    // The identity root is handed to privileged tools: only an absolute
    // path that stays where it says.
    if (!root.starts_with('/') || root.find("..") != std::string::npos)
        return std::nullopt;
    return root;
}

vesk::Status write_mesh_files(const Json& state, RootWriter& out)
{
    auto mesh_it = state.find("mesh");
    if (mesh_it == state.end() || !mesh_it->is_object())
        return {};
    const Json& mesh = *mesh_it;
    auto relay = mesh.find("relay");
    if (relay != mesh.end() && relay->is_object())
        VESK_TRY_VOID(out.file("/etc/vesk/relay.toml", relay_config_of(*relay).to_toml(), 0644));

    auto root = identity_root_of(state);
    if (!root)
        return {};
    auto under = [&](std::string_view name) { return *root + "/" + std::string(name); };
    VESK_TRY_VOID(out.directory(under("device"), 0755));
    const std::string pair_file = under("device-private/keypair.bin");
    if (auto seed = key_bytes(text(mesh, "device_key_seed")); seed && !pair_written_for(out.root(), pair_file, *seed)) {
        auto key = vesk_user_identity::Ed25519SigningKey::from_seed(*seed);
        if (key) {
            std::string pair(bytes_of(*seed));
            pair.append(reinterpret_cast<const char*>(key->public_key().data()), key->public_key().size());
            VESK_TRY_VOID(out.directory(under("device-private"), 0700));
            VESK_TRY_VOID(out.file(pair_file, pair, 0600));
        }
    }
    if (auto user = key_bytes(text(mesh, "user_public_key")))
        VESK_TRY_VOID(out.file(under("user-identity/pubkey.bin"),
                               std::string(reinterpret_cast<const char*>(user->data()), user->size()), 0644));
    auto peers = mesh.find("home_peers");
    VESK_TRY_VOID(out.file(under("home-peers.json"),
                           (peers != mesh.end() && peers->is_array() ? *peers : Json::array()).dump(2) + "\n", 0644));
    auto pending = mesh.find("pending_removals");
    VESK_TRY_VOID(out.file(under("pending-home-peer-decommissions.json"),
                           (pending != mesh.end() && pending->is_array() ? *pending : Json::array()).dump(2) + "\n",
                           0600));
    if (auto metrics = mesh.find("metrics"); metrics != mesh.end() && metrics->is_object()) {
        auto dir = relay != mesh.end() && relay->is_object() ? relay_config_of(*relay).metrics_dir
                                                              : vesk_relay::RelayConfig().metrics_dir;
        VESK_TRY_VOID(out.file((dir / "metrics.json").string(), metrics->dump(2) + "\n", 0644));
        // A relay that runs keeps its metrics file fresh; the simulated one
        // is "running" whenever the machine brings its root up to date.
        (void)out.root().touch((dir / "metrics.json").string());
    }
    return write_identity_and_fleet(mesh, *root, out);
}

} // namespace sim
