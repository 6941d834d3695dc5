/*
 * Computes a print job's progress as a whole percentage, or nothing without both counts and a
 * non-zero total.
 */
#include "os_actions/printing.hpp"

#include <algorithm>

namespace os_actions::printing {

std::optional<std::uint8_t> PrintJob::progress_percent() const
{
    if (!completed || !total || *total == 0)
        return std::nullopt;
    // Widening comes before the multiplication to avoid overflow. Division rounds down: 2 of 3
    // gives 66.
    auto percent = std::min<std::uint64_t>(100, static_cast<std::uint64_t>(*completed) * 100 / *total);
    return static_cast<std::uint8_t>(percent);
}

} // namespace os_actions::printing
