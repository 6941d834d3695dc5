#pragma once

// What the Time & Date page last read of the machine, kept by the window
// across the page's builds. The page is built again after each change: it
// starts from this reading, never from an empty page, while it reads the
// machine afresh beside. The job that made a change records what it made,
// so the page built for its outcome shows the change before its own reading
// is in; a change that failed leaves the reading as it was.

#include <mutex>
#include <optional>

#include "actions/system_operations.hpp"
#include "areas/time_date/time_date_state.hpp"

namespace settings::panes::time_date {

class ShownTimeDate {
public:
    // A reading the page took from the machine.
    void keep(TimeDateState state);
    // The last reading, with the changes made since; none before the first.
    std::optional<TimeDateState> last() const;
    // Called by the job that made `operation` on the machine, once made.
    void made(const actions::TimeDateOperation& operation);

private:
    mutable std::mutex mutex_;
    std::optional<TimeDateState> last_;
};

} // namespace settings::panes::time_date
