/*
 * Collects the zone names tzdata knows and turns an instant into the local time, clock text and
 * date text of a zone. tzdata_zones() merges three files into one sorted list, which
 * local_time_in() can take as its list of accepted zones. That function reads the zone's rules and
 * adds the offset, and its result is what the two text functions expect. No state is kept between
 * calls.
 */
#include "os_actions/zone_table.hpp"

#include <algorithm>
#include <array>
#include <sstream>

#include <fmt/format.h>

#include "base/read_file.hpp"
#include "os_actions/tzif.hpp"

namespace os_actions::time {

namespace {

// tzdata's own list of what it installs: a "Z name …" line for each zone,
// an "L target name" line for each alias (link).
constexpr std::string_view installed_list = "/usr/share/zoneinfo/tzdata.zi";
// The tables of places: zone1970.tab leaves out the zones it merged away,
// which zone.tab still names.
constexpr std::array<std::string_view, 2> zone_tables{"/usr/share/zoneinfo/zone1970.tab",
                                                      "/usr/share/zoneinfo/zone.tab"};

// The order follows weekday::c_encoding(), where Sunday is 0.
constexpr std::array<std::string_view, 7> weekdays{"Sunday", "Monday", "Tuesday", "Wednesday",
                                                   "Thursday", "Friday", "Saturday"};
constexpr std::array<std::string_view, 12> months{"January", "February", "March", "April", "May", "June",
                                                  "July", "August", "September", "October", "November", "December"};

} // namespace

std::vector<std::string> zones_from_table(std::string_view text)
{
    std::vector<std::string> out;
    std::istringstream lines{std::string(text)};
    std::string line;
    while (std::getline(lines, line)) {
        if (line.empty() || line.front() == '#')
            continue;
        // country codes, coordinates, zone, comment — tab separated
        auto first = line.find('\t');
        // Keeps npos when there is no first tab, since npos + 1 would wrap round to the start of
        // the line.
        auto second = first == std::string::npos ? first : line.find('\t', first + 1);
        if (second == std::string::npos)
            continue;
        auto third = line.find('\t', second + 1);
        // The name ends at the third tab or, in rows without a comment, at the end of the line.
        auto zone = line.substr(second + 1, third == std::string::npos ? std::string::npos : third - second - 1);
        if (detail::plausible_zone_name(zone))
            out.push_back(std::move(zone));
    }
    return out;
}

std::vector<std::string> zones_from_installed_list(std::string_view text)
{
    std::vector<std::string> out;
    std::istringstream lines{std::string(text)};
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string kind;
        std::string first;
        std::string second;
        // Fields a short line lacks stay empty, so such a line adds no name.
        fields >> kind >> first >> second;
        // For an alias the new name comes last: "L Europe/Berlin Arctic/Longyearbyen" yields
        // "Arctic/Longyearbyen". Rule lines and the continuation lines of a zone have another
        // first field and are passed over.
        std::string name = kind == "Z" ? first : kind == "L" ? second : std::string();
        if (!name.empty() && detail::plausible_zone_name(name))
            out.push_back(std::move(name));
    }
    return out;
}

vesk::Result<std::vector<std::string>> tzdata_zones(const vesk::SystemPaths& paths)
{
    std::vector<std::string> zones;
    bool read_any = false;
    // A file that cannot be read is skipped, here and in the loop below, so one source is enough.
    if (auto installed = vesk::read_file(paths.resolve(installed_list), 4u << 20)) {
        read_any = true;
        zones = zones_from_installed_list(*installed);
    }
    for (auto table_path : zone_tables) {
        auto table = vesk::read_file(paths.resolve(table_path), 1u << 20);
        if (!table)
            continue;
        read_any = true;
        auto listed = zones_from_table(*table);
        // The strings are moved, not copied; listed is not used afterwards.
        zones.insert(zones.end(), std::make_move_iterator(listed.begin()), std::make_move_iterator(listed.end()));
    }
    // Asks whether a file was read, not whether names were found: a readable file without names
    // still gives a list holding just "UTC".
    if (!read_any)
        return vesk::fail("The time zone table cannot be read");
    zones.push_back("UTC");
    // The sources overlap, so duplicates are usual. Sorting brings them together for std::unique
    // and gives the order a binary search needs.
    std::sort(zones.begin(), zones.end());
    zones.erase(std::unique(zones.begin(), zones.end()), zones.end());
    return zones;
}

vesk::Result<std::chrono::sys_seconds> local_time_in(const std::string& zone, std::chrono::sys_seconds now,
                                                     const std::vector<std::string>& accepted,
                                                     const vesk::SystemPaths& paths)
{
    // Comes before the list test, so UTC works with an empty list and without zone files.
    if (zone == "UTC" || zone == "Etc/UTC")
        return now;
    // An unsorted list would make the search unreliable. The name test still matters beside it: it
    // holds even if the list contains a name with "..".
    if (!detail::plausible_zone_name(zone) || !std::binary_search(accepted.begin(), accepted.end(), zone))
        return vesk::fail(fmt::format("Unknown time zone {}", zone));
    auto rules = vesk::read_file(paths.resolve("/usr/share/zoneinfo/" + zone), 1u << 20);
    if (!rules)
        return vesk::fail(fmt::format("The rules of the time zone {} cannot be read", zone));
    auto offset = VESK_TRY(detail::utc_offset(*rules, now));
    // The offset is east-positive: at -3600, 12:00 UTC becomes 11:00. The result is for display
    // and should not be converted again.
    return now + offset;
}

std::string clock_text(std::chrono::sys_seconds local, bool h24)
{
    // Flooring keeps the time of day positive before 1970: one second before the epoch reads 23:59
    // of the previous day.
    auto day = std::chrono::floor<std::chrono::days>(local);
    std::chrono::hh_mm_ss clock(local - day);
    auto hours = static_cast<unsigned>(clock.hours().count());
    auto minutes = static_cast<unsigned>(clock.minutes().count());
    if (h24)
        return fmt::format("{:02}:{:02}", hours, minutes);
    // Midnight and noon leave a remainder of 0 and are shown as 12.
    unsigned twelve = hours % 12 == 0 ? 12 : hours % 12;
    return fmt::format("{}:{:02} {}", twelve, minutes, hours < 12 ? "AM" : "PM");
}

std::string date_text(std::chrono::sys_seconds local)
{
    auto day = std::chrono::floor<std::chrono::days>(local);
    std::chrono::year_month_day date(day);
    std::chrono::weekday weekday(day);
    // Takes the local time, so the day is the zone's own. Zero seconds gives weekday 4 and month
    // index 0: "Thursday, 1 January 1970".
    return fmt::format("{}, {} {} {}", weekdays[weekday.c_encoding()], static_cast<unsigned>(date.day()),
                       months[static_cast<unsigned>(date.month()) - 1], static_cast<int>(date.year()));
}

} // namespace os_actions::time
