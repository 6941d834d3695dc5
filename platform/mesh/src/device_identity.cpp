/*
 * Turns the system's identity location into paths and reads the device's public key and active
 * identity from it. Each lookup recasts a lower layer's error as a MeshError, with kind Other for
 * a failed read and NotFound when the listing worked but no entry is active. The functions share
 * no state, so each call goes back to its source.
 */
#include "mesh/device_identity.hpp"

#include "mesh/persist.hpp"

namespace device_mesh {

namespace fs = std::filesystem;

IdentityKeyPaths identity_key_paths(fs::path identity_root)
{
    return IdentityKeyPaths{
        .user_pubkey = identity_root / "user-identity" / "pubkey.bin",
        .user_privkey = identity_root / "user-identity" / "privkey.bin",
        .device_keypair = identity_root / "device-private" / "keypair.bin",
        .device_cert = identity_root / "device" / "cert.bin",
    };
}

vesk::Result<fs::path> identity_root(const vesk::SystemPaths& system)
{
    return runtime_identity::unix::identity_root_from_env(system);
}

MeshResult<MeshFolders> mesh_folders(const vesk::SystemPaths& system)
{
    auto root = identity_root(system);
    if (!root)
        return mesh_fail(MeshError::Kind::Other, root.error().text);
    auto dir = runtime_identity::unix::identity_dir_from_env();
    if (!dir)
        return mesh_fail(MeshError::Kind::Other, dir.error().text);
    // A root that normalises to "/", such as "/.", is passed on as an empty path, while any other
    // root is kept as given.
    auto system_root = system.root().lexically_normal() == "/" ? fs::path() : system.root();
    return MeshFolders{std::move(*root), std::move(*dir), std::move(system_root)};
}

MeshResult<vesk_user_identity::PublicKey> load_device_key(const fs::path& identity_root)
{
    auto key = vesk_user_identity::persist::read_device_key(identity_key_paths(identity_root).device_keypair);
    if (!key)
        return mesh_fail(MeshError::Kind::Other, key.error().display());
    // Only the public half leaves; the signing key wipes its seed here.
    return key->public_key();
}

MeshResult<ActiveIdentity> active_identity(const fs::path& identity_dir)
{
    auto listed = runtime_identity::unix::list_identities(identity_dir);
    if (!listed)
        return mesh_fail(MeshError::Kind::Other, listed.error().text);
    // The first active entry wins, and it is moved out because the list is discarded on return.
    for (auto& entry : *listed)
        if (entry.active)
            return ActiveIdentity{identity_dir, std::move(entry)};
    return mesh_fail(MeshError::Kind::NotFound, "no active identity");
}

} // namespace device_mesh
