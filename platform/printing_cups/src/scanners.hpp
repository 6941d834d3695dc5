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

// No SANE tools installed means no scanners.
vesk::Result<std::vector<os_actions::printing::Scanner>> list_scanners(std::chrono::milliseconds limit);

} // namespace printing_cups::detail
