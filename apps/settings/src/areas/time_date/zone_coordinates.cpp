/*
 * Turns the text of a zone table into a list of zones sorted for a map. Loading tries one table
 * path, then the other, and hands the first readable UTF-8 text to the table parser. That parser
 * cuts the text into lines, passes over comments and blanks, and gives the rest to the line parser
 * along with two sets: the identifiers allowed, and those already met, which carries state from
 * line to line. Coordinates pass through floating-point degrees and end as whole millionths.
 */
#include "areas/time_date/zone_coordinates.hpp"

#include <algorithm>
#include <cmath>
#include <tuple>

#include "base/read_file.hpp"

namespace settings::panes::time_date {

namespace {

constexpr std::string_view zone1970_table = "/usr/share/zoneinfo/zone1970.tab";
constexpr std::string_view zone_table = "/usr/share/zoneinfo/zone.tab";
// The tables are some 20 KiB; anything near this is not one.
constexpr std::size_t table_limit = 1u << 20;

// Plain decimal digits only: no sign, no blanks, and none for empty text. There is no overflow
// check, so the text must stay short; the component parser passes at most three digits.
std::optional<int> digits(std::string_view text)
{
    if (text.empty())
        return std::nullopt;
    int value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

bool is_blank(std::string_view line)
{
    return std::all_of(line.begin(), line.end(), [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); });
}

// Well-formed UTF-8 sequences; overlong forms are not worth refusing here.
bool valid_utf8(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size()) {
        auto byte = static_cast<unsigned char>(text[i]);
        std::size_t extra = 0;
        if (byte < 0x80)
            extra = 0;
        else if ((byte & 0xE0) == 0xC0)
            extra = 1;
        else if ((byte & 0xF0) == 0xE0)
            extra = 2;
        else if ((byte & 0xF8) == 0xF0)
            extra = 3;
        else
            return false;
        // Cannot wrap, since i is below the size. A 0xC3 as the last byte needs one more, finds
        // none and is refused.
        if (text.size() - i - 1 < extra)
            return false;
        for (std::size_t k = 1; k <= extra; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80)
                return false;
        i += extra + 1;
    }
    return true;
}

std::string replaced(std::string_view text, char from, std::string_view to)
{
    std::string out;
    for (char c : text) {
        if (c == from)
            out += to;
        else
            out.push_back(c);
    }
    return out;
}

// Degrees reach at most 180 in size, so the result stays within 180,000,000 and fits 32 bits.
std::int32_t millionths(double degrees) { return static_cast<std::int32_t>(std::llround(degrees * 1'000'000.0)); }

std::vector<std::string_view> columns(std::string_view line)
{
    std::vector<std::string_view> out;
    std::size_t start = 0;
    for (;;) {
        auto tab = line.find('\t', start);
        out.push_back(line.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start));
        if (tab == std::string_view::npos)
            return out;
        start = tab + 1;
    }
}

} // namespace

std::optional<double> parse_iso6709_component(std::string_view text, bool latitude)
{
    if (text.empty() || (text.front() != '+' && text.front() != '-'))
        return std::nullopt;
    const double sign = text.front() == '+' ? 1.0 : -1.0;
    text.remove_prefix(1);
    const std::size_t degree_digits = latitude ? 2 : 3;
    if (text.size() != degree_digits + 2 && text.size() != degree_digits + 4)
        return std::nullopt;
    auto degrees = digits(text.substr(0, degree_digits));
    auto minutes = digits(text.substr(degree_digits, 2));
    std::optional<int> seconds = 0;
    if (text.size() == degree_digits + 4)
        seconds = digits(text.substr(degree_digits + 2, 2));
    if (!degrees || !minutes || !seconds)
        return std::nullopt;
    const int limit = latitude ? 90 : 180;
    if (*degrees > limit || *minutes >= 60 || *seconds >= 60)
        return std::nullopt;
    const double total = *degrees + *minutes / 60.0 + *seconds / 3600.0;
    // A degree value at the limit passes the check above, so +9000 is kept as 90 while +9001 comes
    // to about 90.017 and is refused here.
    if (total > limit)
        return std::nullopt;
    // The sign goes on last so that it survives zero degrees: -0030 is -0.5.
    return sign * total;
}

std::optional<ZoneLocation> zone_location_from_line(std::string_view line, const ZoneSet& accepted, ZoneSet& taken)
{
    auto cols = columns(line);
    if (cols.size() < 3)
        return std::nullopt;
    const std::string_view id = cols[2];
    if (!accepted.contains(id))
        return std::nullopt;
    if (!taken.emplace(id).second)
        return std::nullopt;

    const std::string_view coordinates = cols[1];
    // The search starts at 1 to step over the latitude's own sign. For +404251-0740023 it stops at
    // 7, giving +404251 and -0740023, stored below as 40714167 and -74006389.
    auto split = coordinates.find_first_of("+-", 1);
    if (coordinates.empty() || split == std::string_view::npos)
        return std::nullopt;
    auto latitude = parse_iso6709_component(coordinates.substr(0, split), true);
    auto longitude = parse_iso6709_component(coordinates.substr(split), false);
    if (!latitude || !longitude)
        return std::nullopt;

    // An identifier without a region part, such as UTC, has no place name to show and is left out.
    auto slash = id.find('/');
    if (slash == std::string_view::npos)
        return std::nullopt;
    ZoneLocation zone;
    zone.id = std::string(id);
    zone.region = replaced(id.substr(0, slash), '_', " ");
    zone.place = replaced(replaced(id.substr(slash + 1), '_', " "), '/', " · ");
    zone.latitude = millionths(*latitude);
    zone.longitude = millionths(*longitude);
    return zone;
}

std::vector<ZoneLocation> zone_locations_from_table(std::string_view text, const std::vector<std::string>& accepted)
{
    const ZoneSet accepted_set(accepted.begin(), accepted.end());
    ZoneSet taken;
    std::vector<ZoneLocation> out;
    std::size_t start = 0;
    while (start <= text.size()) {
        auto end = text.find('\n', start);
        std::string_view line = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        // Past the last line, start moves beyond the size to end the loop. Text ending in a
        // newline yields one more empty line, dropped as blank.
        start = end == std::string_view::npos ? text.size() + 1 : end + 1;
        if (line.starts_with('#') || is_blank(line))
            continue;
        if (auto zone = zone_location_from_line(line, accepted_set, taken))
            out.push_back(std::move(*zone));
    }
    // Identifiers are unique here because of the taken set, so no two zones tie and the order
    // doesn't depend on the table's.
    std::sort(out.begin(), out.end(), [](const ZoneLocation& a, const ZoneLocation& b) {
        return std::tuple(a.longitude, -static_cast<std::int64_t>(a.latitude), std::string_view(a.id)) <
               std::tuple(b.longitude, -static_cast<std::int64_t>(b.latitude), std::string_view(b.id));
    });
    return out;
}

std::vector<ZoneLocation> load_zone_coordinates(const std::vector<std::string>& accepted,
                                                const vesk::SystemPaths& paths)
{
    for (std::string_view table : {zone1970_table, zone_table}) {
        auto text = vesk::read_file(paths.resolve(table), table_limit);
        if (text && valid_utf8(*text))
            return zone_locations_from_table(*text, accepted);
    }
    return {};
}

} // namespace settings::panes::time_date
