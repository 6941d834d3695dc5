#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

#include "base/result.hpp"

namespace vesk {

// Reads a whole regular file. Refuses anything else (a FIFO, a device, a
// folder) without waiting on it, and files larger than `limit` bytes so a
// stray huge file cannot exhaust memory; the error names the path.
Result<std::string> read_file(const std::filesystem::path& path, std::size_t limit = 64u << 20);

} // namespace vesk
