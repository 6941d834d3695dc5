#pragma once

#include <chrono>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "os_actions/printing.hpp"

// SANE scanners, as its own lister names them.
namespace printing_cups::detail {

// The lines "device `<device>' is a <label>" of "scanimage -L".
std::vector<os_actions::printing::Scanner> parse_scanner_list(std::string_view output);

// What the list says, as an error of kind `Absent`, where the SANE lister
// is not installed.
inline constexpr std::string_view scanning_tool_missing =
    "Scanners cannot be searched for on this device: the scanning tool is not installed";

// Without the SANE lister installed, the `scanning_tool_missing` error: no
// scanner was looked for.
vesk::Result<std::vector<os_actions::printing::Scanner>> list_scanners(std::chrono::milliseconds limit);

} // namespace printing_cups::detail
