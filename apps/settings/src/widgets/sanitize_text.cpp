/*
 * Walks untrusted bytes from the front through one strict UTF-8 decoder, which both public
 * functions share. They differ in what a refused byte becomes: sanitize_text drops it along with
 * control characters, while decode_utf8_lossy puts U+FFFD in its place, which sanitize_text then
 * keeps.
 */
#include "widgets/sanitize_text.hpp"

#include <cstdint>
#include <optional>

namespace settings::widgets {
namespace {

struct Decoded {
    char32_t scalar;
    std::size_t length;
};

// One UTF-8 scalar at the front of `bytes`, or none when the sequence is
// invalid (overlong, surrogate, out of range or truncated).
std::optional<Decoded> decode_one(std::string_view bytes)
{
    auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(bytes[i]); };
    // Reads without a check, so `bytes` must not be empty; both callers loop only while input
    // remains.
    std::uint8_t lead = byte(0);
    if (lead < 0x80)
        return Decoded{lead, 1};
    std::size_t length = 0;
    char32_t scalar = 0;
    char32_t minimum = 0;
    if ((lead & 0xE0) == 0xC0) {
        length = 2, scalar = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, scalar = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, scalar = lead & 0x07, minimum = 0x10000;
    } else {
        return std::nullopt;
    }
    if (bytes.size() < length)
        return std::nullopt;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80)
            return std::nullopt;
        // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
        scalar = (scalar << 6) | (byte(i) & 0x3F);
    }
    // The minimum refuses overlong forms: C0 AF gives 0x2F, below 0x80.
    if (scalar < minimum || scalar > 0x10FFFF || (scalar >= 0xD800 && scalar <= 0xDFFF))
        return std::nullopt;
    return Decoded{scalar, length};
}

bool keep(char32_t c)
{
    if (c == U'\t' || c == U'\n')
        return true;
    if (c < 0x20)
        return false;
    return c < 0x7F || c > 0x9F;
}

} // namespace

std::string sanitize_text(std::string_view text, std::size_t max_chars)
{
    std::string out;
    // Counts scalars kept, not bytes, so the result can reach four times max_chars in bytes.
    std::size_t kept = 0;
    while (!text.empty() && kept < max_chars) {
        auto decoded = decode_one(text);
        // A refused sequence costs one byte, so in C3 41 the "A" survives.
        std::size_t length = decoded ? decoded->length : 1;
        if (decoded && keep(decoded->scalar)) {
            out.append(text.substr(0, length));
            ++kept;
        }
        text.remove_prefix(length);
    }
    return out;
}

std::string decode_utf8_lossy(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size());
    while (!bytes.empty()) {
        if (auto decoded = decode_one(bytes)) {
            out.append(bytes.substr(0, decoded->length));
            bytes.remove_prefix(decoded->length);
        } else {
            // One mark per refused byte: a truncated E2 82 gives two, and the output can outgrow
            // the reserve.
            out.append("\xEF\xBF\xBD");
            bytes.remove_prefix(1);
        }
    }
    return out;
}

} // namespace settings::widgets
