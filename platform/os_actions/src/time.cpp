/*
 * Reads and changes the time settings in the machine's state and works out the local time of the
 * configured zone. Each access to the state goes through a named machine call whose callback first
 * finds the "time" section. The local time joins three sources: the zone from the state, the
 * instant from clock_ and the offset from the zone's rules file. now_clock() and now_date() only
 * format that result, and list_timezones() decides which zones may be set or read.
 */
#include "os_actions/time.hpp"

#include <algorithm>
#include <array>
#include <sstream>

#include <fmt/format.h>

#include "base/read_file.hpp"
#include "sim/machine.hpp"
#include "sim/state_json.hpp"
#include "tzif.hpp"

namespace os_actions::time {

namespace {

using sim::Json;

constexpr std::string_view no_service = "timedated is not running";
constexpr std::string_view zone_table = "/usr/share/zoneinfo/zone1970.tab";

// The const overload serves reads; the other one lets a change callback write into the section.
vesk::Result<const Json*> section(const Json& state) { return sim::member(state, "time", no_service); }
vesk::Result<Json*> section(Json& state) { return sim::member(state, "time", no_service); }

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
        // A missing first tab is carried on as npos. Searching from npos + 1 would wrap to 0 and
        // start the line again.
        auto second = first == std::string::npos ? first : line.find('\t', first + 1);
        if (second == std::string::npos)
            continue;
        auto third = line.find('\t', second + 1);
        // In "CH\t+4723+00832\tEurope/Zurich\tnote" this cuts out "Europe/Zurich". Without a
        // comment column the name runs to the end of the line.
        auto zone = line.substr(second + 1, third == std::string::npos ? std::string::npos : third - second - 1);
        if (detail::plausible_zone_name(zone))
            out.push_back(std::move(zone));
    }
    return out;
}

// Indexed by weekday::c_encoding(), which counts from Sunday as 0, so the order is fixed.
constexpr std::array<std::string_view, 7> weekdays{"Sunday", "Monday", "Tuesday", "Wednesday",
                                                   "Thursday", "Friday", "Saturday"};
constexpr std::array<std::string_view, 12> months{"January", "February", "March", "April", "May", "June",
                                                  "July", "August", "September", "October", "November", "December"};

} // namespace

// An empty clock falls back to the system clock; passing one lets a caller fix the time.
RealTime::RealTime(std::shared_ptr<sim::Machine> machine, vesk::SystemPaths paths, SystemClock clock)
    : machine_(std::move(machine)), paths_(std::move(paths)),
      clock_(clock ? std::move(clock) : SystemClock([] { return std::chrono::system_clock::now(); }))
{
}

TimeSyncStatus RealTime::get_time_sync_status()
{
    auto status = machine_->query<TimeSyncStatus>("time.get_time_sync_status",
                                                  [](const Json& state) -> vesk::Result<TimeSyncStatus> {
                                                      auto time = VESK_TRY(section(state));
                                                      TimeSyncStatus out;
                                                      out.zone = sim::optional_text(*time, "zone");
                                                      bool ntp = sim::flag(*time, "ntp");
                                                      // Three outcomes: a missing "ntp" is Unknown, which
                                                      // is not the same as being switched off.
                                                      out.ntp = time->contains("ntp")
                                                                    ? (ntp ? NtpState::Yes : NtpState::No)
                                                                    : NtpState::Unknown;
                                                      // The source is filled in only while automatic time
                                                      // is on.
                                                      if (ntp)
                                                          out.source = sim::optional_text(*time, "source");
                                                      if (time->contains("synchronized"))
                                                          out.synchronized = sim::flag(*time, "synchronized")
                                                                                 ? SyncState::Yes
                                                                                 : SyncState::No;
                                                      return out;
                                                  });
    // A failed query becomes a default status, so callers of this method see no error, unlike
    // those of get_ntp().
    return status ? *status : TimeSyncStatus{};
}

vesk::Result<bool> RealTime::get_ntp()
{
    return machine_->query<bool>("time.get_ntp", [](const Json& state) -> vesk::Result<bool> {
        auto time = VESK_TRY(section(state));
        // A yes or no answer has no room for "unknown", so a missing value is a failure here.
        if (!time->contains("ntp"))
            return vesk::fail("The time service does not report automatic time");
        return sim::flag(*time, "ntp");
    });
}

vesk::Status RealTime::set_ntp(bool enabled)
{
    return machine_->change("time.set_ntp", [&](Json& state) -> vesk::Status {
        auto time = VESK_TRY(section(state));
        // Without an "ntp_available" entry the service counts as installed. Switching off is
        // allowed either way.
        if (enabled && !sim::flag(*time, "ntp_available", true))
            return vesk::fail("No NTP service is installed");
        (*time)["ntp"] = enabled;
        // The first exchange with the server settles the clock.
        (*time)["synchronized"] = enabled;
        return {};
    });
}

vesk::Result<std::vector<std::string>> RealTime::list_timezones()
{
    // Tells "no list in the state" from "an empty list": an empty array is kept and does not lead
    // to the table below.
    std::optional<std::vector<std::string>> listed;
    VESK_TRY_VOID(machine_->read("time.list_timezones", [&](const Json& state) -> vesk::Status {
        auto time = VESK_TRY(section(state));
        if (auto zones = time->find("zones"); zones != time->end() && zones->is_array()) {
            listed.emplace();
            // Entries that are not strings or not plausible names are dropped without failing the
            // whole list.
            for (const auto& zone : *zones)
                if (zone.is_string() && detail::plausible_zone_name(zone.get<std::string>()))
                    listed->push_back(zone.get<std::string>());
        }
        return {};
    }));
    if (!listed) {
        auto table = vesk::read_file(paths_.resolve(zone_table), 1u << 20);
        if (!table)
            return vesk::fail("The time zone table cannot be read");
        // The table names places, so UTC is added by hand. A list from the state gets no such
        // addition.
        listed = zones_from_table(*table);
        listed->push_back("UTC");
    }
    // std::unique removes only neighbouring duplicates, so sorting comes first. set_timezone() and
    // local_now() also need the order for their binary searches.
    std::sort(listed->begin(), listed->end());
    listed->erase(std::unique(listed->begin(), listed->end()), listed->end());
    return std::move(*listed);
}

vesk::Status RealTime::set_timezone(const std::string& zone)
{
    auto zones = VESK_TRY(list_timezones());
    // Checked before the change starts, so an unknown zone leaves the state as it was.
    if (!std::binary_search(zones.begin(), zones.end(), zone))
        return vesk::fail(fmt::format("Unknown time zone {}", zone));
    return machine_->change("time.set_timezone", [&](Json& state) -> vesk::Status {
        auto time = VESK_TRY(section(state));
        (*time)["zone"] = zone;
        return {};
    });
}

vesk::Result<std::chrono::sys_seconds> RealTime::local_now()
{
    // Only the zone name is taken from the state; a machine without one is treated as being on
    // UTC.
    auto zone = VESK_TRY(machine_->query<std::string>("time.now", [](const Json& state) -> vesk::Result<std::string> {
        auto time = VESK_TRY(section(state));
        return sim::text(*time, "zone", "UTC");
    }));
    // Rounds down to whole seconds, the precision utc_offset() works in.
    auto now = std::chrono::floor<std::chrono::seconds>(clock_());
    // UTC needs no offset, so this path works even when no zone files can be read.
    if (zone == "UTC" || zone == "Etc/UTC")
        return now;
    // The zone becomes part of a path below: only a name the zone table
    // (or the machine's own list) holds may get there.
    auto accepted = VESK_TRY(list_timezones());
    // Both tests stand before the path is built. The name test keeps ".." out on its own, and the
    // search limits the zone to listed ones.
    if (!detail::plausible_zone_name(zone) || !std::binary_search(accepted.begin(), accepted.end(), zone))
        return vesk::fail(fmt::format("Unknown time zone {}", zone));
    auto rules = vesk::read_file(paths_.resolve("/usr/share/zoneinfo/" + zone), 1u << 20);
    if (!rules)
        return vesk::fail(fmt::format("The rules of the time zone {} cannot be read", zone));
    auto offset = VESK_TRY(detail::utc_offset(*rules, now));
    // The sum is a wall-clock reading kept in a sys_seconds, not a real instant: 12:00 UTC with an
    // offset of 3600 reads 13:00. Applying an offset again would shift it twice.
    return now + offset;
}

vesk::Result<std::string> RealTime::now_clock(bool h24)
{
    auto local = VESK_TRY(local_now());
    // Flooring, unlike truncation, also gives the right day before 1970, so the remainder is never
    // negative.
    auto day = std::chrono::floor<std::chrono::days>(local);
    std::chrono::hh_mm_ss clock(local - day);
    auto hours = static_cast<unsigned>(clock.hours().count());
    auto minutes = static_cast<unsigned>(clock.minutes().count());
    if (h24)
        return fmt::format("{:02}:{:02}", hours, minutes);
    // Hours 0 and 12 both show as 12: 00:07 is "12:07 AM" and 12:07 is "12:07 PM".
    unsigned twelve = hours % 12 == 0 ? 12 : hours % 12;
    return fmt::format("{}:{:02} {}", twelve, minutes, hours < 12 ? "AM" : "PM");
}

vesk::Result<std::string> RealTime::now_date()
{
    auto local = VESK_TRY(local_now());
    auto day = std::chrono::floor<std::chrono::days>(local);
    std::chrono::year_month_day date(day);
    std::chrono::weekday weekday(day);
    // month() counts from 1 and the array from 0, hence the subtraction.
    return fmt::format("{}, {} {} {}", weekdays[weekday.c_encoding()], static_cast<unsigned>(date.day()),
                       months[static_cast<unsigned>(date.month()) - 1], static_cast<int>(date.year()));
}

} // namespace os_actions::time
