/*
 * Converts between UTF-8 bytes and Unicode scalars. decode_utf8 and is_utf8 both step through the
 * input with next_scalar, so they accept exactly the same strings and give up at the first
 * malformed sequence. append_utf8 is the inverse for one scalar and expects a value that is
 * already valid.
 */
#include "utf8.hpp"

#include <cstdint>

namespace collab_doc::detail {

namespace {

// Decodes the scalar starting at `i` and moves `i` past it; none when the
// bytes there are not a well-formed sequence.
std::optional<char32_t> next_scalar(std::string_view bytes, std::size_t& i)
{
    // Where char is signed, bytes from 0x80 up would be negative and pass the ASCII test without
    // this cast.
    auto byte = [&](std::size_t at) { return static_cast<std::uint8_t>(bytes[at]); };
    std::uint8_t lead = byte(i);
    if (lead < 0x80) {
        ++i;
        return lead;
    }
    std::size_t extra = 0;
    char32_t scalar = 0;
    // The least value that needs this sequence length. C0 80 decodes to 0, below 0x80, and is
    // refused as overlong.
    char32_t smallest = 0;
    if ((lead & 0xE0) == 0xC0) {
        extra = 1;
        scalar = lead & 0x1F;
        smallest = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        extra = 2;
        scalar = lead & 0x0F;
        smallest = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        extra = 3;
        scalar = lead & 0x07;
        smallest = 0x10000;
    } else {
        return std::nullopt;
    }
    // Callers keep i below the size, so the subtraction cannot wrap. E2 followed by one last byte
    // leaves 2, not more than extra, and fails.
    if (bytes.size() - i <= extra)
        return std::nullopt;
    for (std::size_t k = 1; k <= extra; ++k) {
        std::uint8_t cont = byte(i + k);
        if ((cont & 0xC0) != 0x80)
            return std::nullopt;
        // For C3 A9 this gives (0x03 << 6) | 0x29 = 0xE9.
        scalar = (scalar << 6) | (cont & 0x3F);
    }
    if (scalar < smallest || scalar > 0x10FFFF || (scalar >= 0xD800 && scalar <= 0xDFFF))
        return std::nullopt;
    i += extra + 1;
    return scalar;
}

} // namespace

std::optional<std::u32string> decode_utf8(std::string_view bytes)
{
    std::u32string out;
    // A scalar takes at least one byte, so the byte count is enough room.
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        auto scalar = next_scalar(bytes, i);
        if (!scalar)
            return std::nullopt;
        out.push_back(*scalar);
    }
    return out;
}

bool is_utf8(std::string_view bytes)
{
    for (std::size_t i = 0; i < bytes.size();)
        if (!next_scalar(bytes, i))
            return false;
    return true;
}

void append_utf8(std::string& out, char32_t scalar)
{
    auto put = [&](unsigned value) { out.push_back(static_cast<char>(value)); };
    if (scalar < 0x80) {
        put(scalar);
    } else if (scalar < 0x800) {
        put(0xC0 | (scalar >> 6));
        put(0x80 | (scalar & 0x3F));
    } else if (scalar < 0x10000) {
        put(0xE0 | (scalar >> 12));
        put(0x80 | ((scalar >> 6) & 0x3F));
        put(0x80 | (scalar & 0x3F));
    } else {
        put(0xF0 | (scalar >> 18));
        put(0x80 | ((scalar >> 12) & 0x3F));
        put(0x80 | ((scalar >> 6) & 0x3F));
        put(0x80 | (scalar & 0x3F));
    }
}

} // namespace collab_doc::detail
