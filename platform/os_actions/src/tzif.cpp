/*
 * Finds the UTC offset that a compiled time zone file gives for an instant, and tests whether a
 * zone name can serve as a relative path. The file is read front to back by one Reader: a header
 * with counts, then the data block those counts describe. From version 2 on, the first block is
 * skipped and a second one with 64-bit times is used.
 */
#include "os_actions/tzif.hpp"

#include <cstdint>
#include <vector>

namespace os_actions::time::detail {

namespace {

class Reader {
public:
    explicit Reader(std::string_view bytes) : bytes_(bytes) {}
    // The other methods do not check bounds, so has() must first cover all the bytes about to be
    // read or skipped.
    bool has(std::size_t n) const { return pos_ + n <= bytes_.size(); }
    void skip(std::size_t n) { pos_ += n; }
    std::uint8_t u8() { return static_cast<std::uint8_t>(bytes_[pos_++]); }
    std::int64_t be(std::size_t width)
    {
        std::uint64_t value = 0;
        for (std::size_t i = 0; i < width; ++i)
            value = (value << 8) | u8();
        // Narrowing to 32 bits restores the sign: ff ff f1 f0 is -3600, not 4294963696.
        if (width == 4)
            return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
        return static_cast<std::int64_t>(value);
    }
    std::size_t pos() const { return pos_; }

private:
    std::string_view bytes_;
    std::size_t pos_ = 0;
};

struct Header {
    char version = 0;
    std::uint32_t isut = 0, isstd = 0, leap = 0, time = 0, type = 0, chars = 0;
};

bool read_header(Reader& in, Header& h)
{
    if (!in.has(44))
        return false;
    if (in.u8() != 'T' || in.u8() != 'Z' || in.u8() != 'i' || in.u8() != 'f')
        return false;
    h.version = static_cast<char>(in.u8());
    // Skips the reserved bytes; 4 + 1 + 15 and six 4-byte counts make the 44 checked above.
    in.skip(15);
    h.isut = static_cast<std::uint32_t>(in.be(4));
    h.isstd = static_cast<std::uint32_t>(in.be(4));
    h.leap = static_cast<std::uint32_t>(in.be(4));
    h.time = static_cast<std::uint32_t>(in.be(4));
    h.type = static_cast<std::uint32_t>(in.be(4));
    h.chars = static_cast<std::uint32_t>(in.be(4));
    // At least one type must exist, as lookups start at type 0. The upper limits bound the vectors
    // sized from these counts.
    return h.type > 0 && h.type < 256 && h.time < 100000 && h.chars < 10000 && h.leap < 10000;
}

std::size_t data_size(const Header& h, std::size_t time_width)
{
    // A type takes 6 bytes. With 2 times, 1 type, 4 chars and the rest zero, the block is 20 bytes
    // at width 4 and 28 at width 8.
    return h.time * time_width + h.time + h.type * 6 + h.chars + h.leap * (time_width + 4) + h.isstd + h.isut;
}

} // namespace

vesk::Result<std::chrono::seconds> utc_offset(std::string_view tzif, std::chrono::sys_seconds at)
{
    Reader in(tzif);
    Header h;
    if (!read_header(in, h))
        return vesk::fail("The time zone rules do not read");
    std::size_t width = 4;
    // Version 2 and later repeat the data with 64-bit times after the first block.
    if (h.version >= '2') {
        if (!in.has(data_size(h, 4)))
            return vesk::fail("The time zone rules are cut short");
        in.skip(data_size(h, 4));
        // Overwrites the counts: those of the first block do not apply to the second.
        if (!read_header(in, h))
            return vesk::fail("The time zone rules do not read");
        width = 8;
    }
    if (!in.has(data_size(h, width)))
        return vesk::fail("The time zone rules are cut short");
    std::vector<std::int64_t> times(h.time);
    for (auto& t : times)
        t = in.be(width);
    std::vector<std::uint8_t> indices(h.time);
    for (auto& i : indices)
        i = in.u8();
    std::vector<std::int32_t> offsets(h.type);
    for (auto& o : offsets) {
        o = static_cast<std::int32_t>(in.be(4));
        // Passes over the daylight flag and abbreviation index; only the offset is needed.
        in.skip(2);
    }
    auto now = at.time_since_epoch().count();
    std::size_t type = 0;  // before the first transition: the first type
    // Times are expected in ascending order. With transitions at 100 and 200, 150 takes the first
    // index and 200 already the second.
    for (std::size_t i = 0; i < times.size() && times[i] <= now; ++i)
        type = indices[i];
    // The index comes from the file, so it is checked before use.
    if (type >= offsets.size())
        return vesk::fail("The time zone rules do not read");
    return std::chrono::seconds(offsets[type]);
}

bool plausible_zone_name(std::string_view zone)
{
    if (zone.empty() || zone.size() > 64 || zone.front() == '/' || zone.back() == '/')
        return false;
    std::size_t segment = 0;
    // Runs one step past the end so that the last segment is checked too. "America/New_York"
    // passes; "a//b" fails on its empty part.
    for (std::size_t i = 0; i <= zone.size(); ++i) {
        if (i == zone.size() || zone[i] == '/') {
            auto part = zone.substr(segment, i - segment);
            if (part.empty() || part == "." || part == "..")
                return false;
            segment = i + 1;
            continue;
        }
        char c = zone[i];
        bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
                  c == '+';
        if (!ok)
            return false;
    }
    return true;
}

} // namespace os_actions::time::detail
