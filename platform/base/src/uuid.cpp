/*
 * Makes a random version 4 UUID as lower-case hex in the 8-4-4-4-12 grouping.
 */
#include "base/uuid.hpp"

#include <array>
#include <cstdint>
#include <random>

#include <fmt/format.h>

namespace vesk {

std::string new_uuid_v4()
{
    std::random_device source;
    std::array<std::uint8_t, 16> bytes{};
    // Each word from the random source fills four bytes, lowest byte first.
    for (std::size_t i = 0; i < bytes.size(); i += 4) {
        const auto word = source();
        for (std::size_t j = 0; j < 4; ++j)
            bytes[i + j] = static_cast<std::uint8_t>(word >> (8 * j));
    }
    // The high half of byte 6 carries the version and the top two bits of byte 8 the variant: 0xFF
    // becomes 0x4F and 0xBF.
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);
    std::string text;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10)
            text.push_back('-');
        text += fmt::format("{:02x}", bytes[i]);
    }
    return text;
}

} // namespace vesk
