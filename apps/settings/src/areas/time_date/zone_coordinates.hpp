#pragma once

// The time zones that the time-zone database publishes coordinates for, read
// from its zone table ("zone1970.tab", else "zone.tab"): one line per zone,
// tab-separated country codes, ISO 6709 coordinates, identifier, comments.

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/system_paths.hpp"

namespace settings::panes::time_date {

// One zone with published coordinates, in millionths of a degree (north and
// east positive).
struct ZoneLocation {
    std::string id;      // "America/Argentina/Buenos_Aires"
    std::string region;  // "America"
    std::string place;   // "Argentina · Buenos Aires"
    std::int32_t latitude = 0;
    std::int32_t longitude = 0;

    friend bool operator==(const ZoneLocation&, const ZoneLocation&) = default;
};

using ZoneSet = std::set<std::string, std::less<>>;

// A signed ISO 6709 component ("+4030", "-07400", "+523012") in degrees;
// none when it is malformed or out of range.
std::optional<double> parse_iso6709_component(std::string_view text, bool latitude);

// One table line as a zone: none when the line is malformed, names a zone
// not in `accepted`, or one already in `taken` (the first line for an
// identifier wins, even a malformed one: it is added to `taken` first).
std::optional<ZoneLocation> zone_location_from_line(std::string_view line, const ZoneSet& accepted, ZoneSet& taken);

// The accepted zones of a table's text, in map order: west to east, then
// north to south, then by identifier.
std::vector<ZoneLocation> zone_locations_from_table(std::string_view text, const std::vector<std::string>& accepted);

// The accepted zones with published coordinates, in map order; empty when
// neither table can be read as text.
std::vector<ZoneLocation> load_zone_coordinates(const std::vector<std::string>& accepted,
                                                const vesk::SystemPaths& paths = vesk::SystemPaths::from_environment());

} // namespace settings::panes::time_date
