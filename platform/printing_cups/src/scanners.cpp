/*
 * Runs scanimage and turns its text into scanner records. list_scanners deals with a run that
 * failed and then with a non-zero exit status, and only after both hands the output to
 * parse_scanner_list.
 */
#include "scanners.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "bounded_command/bounded_command.hpp"

namespace printing_cups::detail {

using os_actions::printing::Scanner;

std::vector<Scanner> parse_scanner_list(std::string_view output)
{
    constexpr std::string_view lead = "device `";
    constexpr std::string_view middle = "' is a ";
    std::vector<Scanner> out;
    while (!output.empty()) {
        auto end = output.find('\n');
        auto line = output.substr(0, end);
        output = end == std::string_view::npos ? std::string_view{} : output.substr(end + 1);
        // Other lines are passed over, so output without a device line gives an empty list and no
        // error.
        if (!line.starts_with(lead))
            continue;
        line.remove_prefix(lead.size());
        // The first match ends the device name: "device `test:0' is a Flatbed" gives "test:0" and
        // "Flatbed".
        auto split = line.find(middle);
        if (split == std::string_view::npos || split == 0)
            continue;
        out.push_back(Scanner{std::string(line.substr(0, split)), std::string(line.substr(split + middle.size()))});
    }
    return out;
}

vesk::Result<std::vector<Scanner>> list_scanners(std::chrono::milliseconds limit)
{
    auto run = bounded_command::run("scanimage", {"-L"}, std::nullopt, bounded_command::default_output_cap, limit);
    if (!run) {
        // Nothing was searched: that is not the same as finding none.
        if (run.error().kind == vesk::ErrorKind::Absent)
            return vesk::fail(vesk::ErrorKind::Absent, std::string(scanning_tool_missing));
        return std::unexpected(run.error());
    }
    if (run->exit_status != 0) {
        // Only the first line, cut at 512 bytes, goes into the message; without a newline find
        // answers npos and the cap alone applies.
        auto detail = run->stderr_bytes.substr(0, std::min<std::size_t>(run->stderr_bytes.find('\n'), 512));
        return vesk::fail(fmt::format("The scanner list could not be read: {}",
                                      detail.empty() ? fmt::format("exit status {}", run->exit_status) : detail));
    }
    return parse_scanner_list(run->stdout_bytes);
}

} // namespace printing_cups::detail
