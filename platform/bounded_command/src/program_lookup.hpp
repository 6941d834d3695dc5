#pragma once

#include <string>
#include <string_view>

#include "base/result.hpp"

namespace bounded_command::detail {

// The file to execute for `program`: a name with a slash is taken as a path
// and must name an executable file; a bare name is looked up in `search_path`
// (PATH's value; empty entries are skipped, so the current folder is never
// searched by accident). Fails with "program not found: <program>".
vesk::Result<std::string> find_program(std::string_view program, std::string_view search_path);

// PATH of this process, or the usual system folders when it is unset.
std::string current_search_path();

} // namespace bounded_command::detail
