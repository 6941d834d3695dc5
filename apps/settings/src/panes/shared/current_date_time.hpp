#pragma once

// The current date and time of day as one line ("Tuesday, 15 December 2026
// 14:05"), in the time service's own wording and always on the 24-hour
// clock; what the service cannot tell is left out.

#include <string>

namespace os_actions::time {
class Time;
}

namespace settings::panes::time_date {

std::string current_date_time_text(os_actions::time::Time& time);

} // namespace settings::panes::time_date
