#pragma once

// Comparing painted buffers, for the toolkit's painting tests.

#include <cstddef>
#include <cstring>
#include <string>

#include "vesk_ui/raster.hpp"

namespace vesk_ui::test {

// The buffers hold the same words.
inline bool same_pixels(const PixelBuffer& a, const PixelBuffer& b)
{
    return a.width() == b.width() && a.height() == b.height() &&
           std::memcmp(a.data(), b.data(), static_cast<std::size_t>(a.width()) * a.height() * 4) == 0;
}

// The first pixel where the buffers differ, for a failure message.
inline std::string first_difference(const PixelBuffer& a, const PixelBuffer& b)
{
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.data()[y * a.width() + x] != b.data()[y * b.width() + x])
                return "(" + std::to_string(x) + ", " + std::to_string(y) + ")";
    return "none";
}

} // namespace vesk_ui::test
