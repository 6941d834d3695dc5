#include "os_actions/zone_table.hpp"

#include <algorithm>
#include <array>
#include <sstream>

#include <fmt/format.h>

#include "base/read_file.hpp"
#include "os_actions/tzif.hpp"

namespace os_actions::time {

namespace {

constexpr std::string_view zone_table = "/usr/share/zoneinfo/zone1970.tab";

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
        auto second = first == std::string::npos ? first : line.find('\t', first + 1);
        if (second == std::string::npos)
            continue;
        auto third = line.find('\t', second + 1);
        auto zone = line.substr(second + 1, third == std::string::npos ? std::string::npos : third - second - 1);
        if (detail::plausible_zone_name(zone))
            out.push_back(std::move(zone));
    }
    return out;
}

vesk::Result<std::vector<std::string>> tzdata_zones(const vesk::SystemPaths& paths)
{
    auto table = vesk::read_file(paths.resolve(zone_table), 1u << 20);
    if (!table)
        return vesk::fail("The time zone table cannot be read");
    auto zones = zones_from_table(*table);
    zones.push_back("UTC");
    std::sort(zones.begin(), zones.end());
    zones.erase(std::unique(zones.begin(), zones.end()), zones.end());
    return zones;
}

vesk::Result<std::chrono::sys_seconds> local_time_in(const std::string& zone, std::chrono::sys_seconds now,
                                                     const std::vector<std::string>& accepted,
                                                     const vesk::SystemPaths& paths)
{
    if (zone == "UTC" || zone == "Etc/UTC")
        return now;
    if (!detail::plausible_zone_name(zone) || !std::binary_search(accepted.begin(), accepted.end(), zone))
        return vesk::fail(fmt::format("Unknown time zone {}", zone));
    auto rules = vesk::read_file(paths.resolve("/usr/share/zoneinfo/" + zone), 1u << 20);
    if (!rules)
        return vesk::fail(fmt::format("The rules of the time zone {} cannot be read", zone));
    auto offset = VESK_TRY(detail::utc_offset(*rules, now));
    return now + offset;
}

std::string clock_text(std::chrono::sys_seconds local, bool h24)
{
    auto day = std::chrono::floor<std::chrono::days>(local);
    std::chrono::hh_mm_ss clock(local - day);
    auto hours = static_cast<unsigned>(clock.hours().count());
    auto minutes = static_cast<unsigned>(clock.minutes().count());
    if (h24)
        return fmt::format("{:02}:{:02}", hours, minutes);
    unsigned twelve = hours % 12 == 0 ? 12 : hours % 12;
    return fmt::format("{}:{:02} {}", twelve, minutes, hours < 12 ? "AM" : "PM");
}

std::string date_text(std::chrono::sys_seconds local)
{
    auto day = std::chrono::floor<std::chrono::days>(local);
    std::chrono::year_month_day date(day);
    std::chrono::weekday weekday(day);
    return fmt::format("{}, {} {} {}", weekdays[weekday.c_encoding()], static_cast<unsigned>(date.day()),
                       months[static_cast<unsigned>(date.month()) - 1], static_cast<int>(date.year()));
}

} // namespace os_actions::time
