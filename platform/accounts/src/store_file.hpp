#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace accounts::detail {

// The text of a store file: none when it does not exist, an error when it
// exists but cannot be read.
vesk::Result<std::optional<std::string>> read_if_present(const std::filesystem::path& file);

// Account metadata is personal: owner-only, written atomically.
vesk::Status write_private(const std::filesystem::path& file, std::string_view text);

void warn(std::string message, std::string error, std::string op);

} // namespace accounts::detail
