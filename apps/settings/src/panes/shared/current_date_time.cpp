/*
 * Joins the service's date and clock texts, where a failed reading counts as empty and trimming
 * removes the space left over.
 */
#include "panes/shared/current_date_time.hpp"

#include "base/trimmed.hpp"
#include "os_actions/time.hpp"

namespace settings::panes::time_date {

std::string current_date_time_text(os_actions::time::Time& time)
{
    std::string date = time.now_date().value_or(std::string());
    std::string clock = time.now_clock(true).value_or(std::string());
    return vesk::trimmed(date + " " + clock);
}

} // namespace settings::panes::time_date
