#pragma once

// What the Time & Date pane shows, read once when the pane is built: the
// zone in force and the zones the time service accepts (with those that
// have map coordinates), automatic time and its synchronisation, the hour
// cycle kept in the "locale" preferences, and the clock and date of that
// moment.

#include <optional>
#include <string>
#include <vector>

#include "base/system_paths.hpp"
#include "os_actions/time.hpp"
#include "areas/time_date/zone_coordinates.hpp"
#include "prefs/sections.hpp"

namespace settings::panes::time_date {

// The zone a clock with no reported zone falls back to where its machine
// names none of its own.
inline constexpr std::string_view fallback_zone = "Europe/Amsterdam";
// The zone of a real system's clock when nothing names one.
inline constexpr std::string_view utc_zone = "UTC";
// Shown for a clock or date the time service cannot tell.
inline constexpr std::string_view unknown_value = "\u2014";

struct TimeDateState {
    std::string current_zone;
    // Nothing names a zone: the system's clock runs in UTC.
    bool zone_unset = false;
    // The identifiers the time service accepts, with the current zone.
    std::vector<std::string> zones;
    // The accepted zones with published coordinates, in map order.
    std::vector<ZoneLocation> zone_locations;
    os_actions::time::TimeSyncStatus sync_status;
    // On when NTP is reported on; off when it could not be read (see
    // `unavailable`).
    bool automatic_time = false;
    // The time service has not answered yet.
    bool reading = false;
    // Why the time service's state is unknown; nothing is offered against it.
    std::optional<std::string> unavailable;
    bool clock_24h = true;
    std::string clock_text;
    std::string date_text;
};

// The zone named for the clock: the one the time service reports, else the
// text of "/etc/timezone", else the zone the "/etc/localtime" link points
// into; none when nothing names one. The files are read under `paths`.
std::optional<std::string> named_zone(const os_actions::time::TimeSyncStatus& status, const vesk::SystemPaths& paths);
// The named zone, else the fallback.
std::string current_zone_of(const os_actions::time::TimeSyncStatus& status, const vesk::SystemPaths& paths);

// The accepted zones: the service's list, with the current zone added (and
// the list then sorted) when the service does not list it.
std::vector<std::string> accepted_zones(std::vector<std::string> listed, const std::string& current_zone);

// Everything above. Without a time service, or when it cannot be read, the
// pane still shows the zone from the files, the hour cycle and unknown
// values, and says why automatic time and the zone cannot be changed.
TimeDateState read_time_date_state(os_actions::time::Time* time, const prefs::Locale& locale,
                                   const vesk::SystemPaths& paths);

// The "Synchronization" row's text.
std::string synchronization_text(const TimeDateState& state);

} // namespace settings::panes::time_date
