#pragma once

#include <filesystem>
#include <fstream>
#include <string>

#include "base/testing/scoped_env.hpp"
#include "base/testing/temp_dir.hpp"

namespace desktop_policy::testing {

using vesk::testing::ScopedEnv;
using vesk::testing::TempDir;

// Writes `size` bytes to `file`, creating its folders.
inline void write_bytes(const std::filesystem::path& file, std::size_t size)
{
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << std::string(size, 'x');
}

} // namespace desktop_policy::testing
