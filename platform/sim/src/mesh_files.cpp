#include <array>
#include <charconv>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "mesh/ed25519.hpp"
#include "mesh/relay_config.hpp"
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
    if (auto seed = key_bytes(text(mesh, "device_key_seed"))) {
        auto key = vesk_user_identity::Ed25519SigningKey::from_seed(*seed);
        if (key) {
            std::string pair(reinterpret_cast<const char*>(seed->data()), seed->size());
            pair.append(reinterpret_cast<const char*>(key->public_key().data()), key->public_key().size());
            VESK_TRY_VOID(out.directory(under("device-private"), 0700));
            VESK_TRY_VOID(out.file(under("device-private/keypair.bin"), pair, 0600));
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
    }
    return {};
}

} // namespace sim
