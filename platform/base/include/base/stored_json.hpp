#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace vesk {

// The deepest nesting any stored record of ours needs is a handful of levels;
// a file far past this is damaged or hostile, and handing it to a recursive
// reader or copier would overflow the stack.
inline constexpr std::size_t stored_json_max_depth = 128;

// Refuses JSON (or TOML-like bracketed) text whose arrays and objects nest
// deeper than `max_depth`. Brackets inside strings do not count. Cheap: one
// pass, no allocation, so it can run before any parser sees the text.
Status check_json_nesting(std::string_view text, std::size_t max_depth = stored_json_max_depth);

// Reads a stored JSON file for a parser: at most `size_limit` bytes and no
// deeper than `stored_json_max_depth`. The error names the file and says it
// was left as it is.
Result<std::string> read_stored_json(const std::filesystem::path& path, std::size_t size_limit);

} // namespace vesk
