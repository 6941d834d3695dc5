#pragma once

// The zone list of tzdata and the local time of a zone, shared by the back
// ends of the time service.

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "base/system_paths.hpp"

namespace os_actions::time {

// The zone identifiers of a "zone1970.tab" text, in table order.
std::vector<std::string> zones_from_table(std::string_view text);

// The zone and alias identifiers of a "tzdata.zi" text, in file order.
std::vector<std::string> zones_from_installed_list(std::string_view text);

// Every zone and alias tzdata installs under `paths` (its "tzdata.zi"), with
// those the zone tables name and "UTC", sorted. Fails only when none of
// them can be read.
vesk::Result<std::vector<std::string>> tzdata_zones(const vesk::SystemPaths& paths);

// `now` as the wall clock of `zone` shows it. `accepted` (sorted) holds the
// zones that may be read: the zone becomes part of a path.
vesk::Result<std::chrono::sys_seconds> local_time_in(const std::string& zone, std::chrono::sys_seconds now,
                                                     const std::vector<std::string>& accepted,
                                                     const vesk::SystemPaths& paths);

// "14:05" or "2:05 PM".
std::string clock_text(std::chrono::sys_seconds local, bool h24);
// "Monday, 14 December 2026".
std::string date_text(std::chrono::sys_seconds local);

} // namespace os_actions::time
