#pragma once

// Reading the UTC offset of a zone from its compiled rules (TZif), for the
// back ends that tell the local time of a zone.

#include <chrono>
#include <string_view>

#include "base/result.hpp"

namespace os_actions::time::detail {

// The offset in force at `at`, from the bytes of a TZif file. Past the last
// listed transition the last offset is kept.
vesk::Result<std::chrono::seconds> utc_offset(std::string_view tzif, std::chrono::sys_seconds at);

// Zone identifiers are relative paths of plain segments ("Europe/London");
// anything else could name a file outside the zone folder.
bool plausible_zone_name(std::string_view zone);

} // namespace os_actions::time::detail
