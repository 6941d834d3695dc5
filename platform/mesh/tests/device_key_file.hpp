#pragma once

// The device key pair file as the enrolment tool leaves it: the seed, then
// the public half, mode 0600 in a folder of mode 0700. Settings only reads
// it, so the tests that need one write it themselves.

#include <filesystem>
#include <fstream>

#include "mesh/ed25519.hpp"

namespace mesh_testing {

inline bool write_device_key(const std::filesystem::path& path, const vesk_user_identity::Ed25519SigningKey& key)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    fs::permissions(path.parent_path(), fs::perms::owner_all, ec);
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(key.seed_bytes().data()), 32);
        out.write(reinterpret_cast<const char*>(key.public_key().data()), 32);
        if (!out.flush())
            return false;
    }
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write, ec);
    return !ec;
}

} // namespace mesh_testing
