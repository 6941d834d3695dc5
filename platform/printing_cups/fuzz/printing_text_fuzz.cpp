// Feeds arbitrary bytes to the readers of what printers and scanners say
// about themselves: supply records, names, job ids and the scanner list.
#include "ipp_records.hpp"
#include "scanners.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace printing_cups::detail;
    std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> lines;
    for (std::size_t start = 0; start <= text.size();) {
        auto end = text.find('\n', start);
        lines.emplace_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos)
            break;
        start = end + 1;
    }
    (void)supplies_from_printer_supply(lines, {lines.front()});
    (void)queue_name_for(text);
    (void)parse_job_id(text);
    (void)queue_of_uri(text);
    (void)parse_scanner_list(text);
    return 0;
}
