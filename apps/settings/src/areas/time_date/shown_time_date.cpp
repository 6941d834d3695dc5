/*
 * Keeps the latest reading of time and date behind one mutex, so that jobs and the page may use it
 * from different threads. keep replaces the whole reading, made patches it with a finished change,
 * and last hands out a copy.
 */
#include "areas/time_date/shown_time_date.hpp"

#include <utility>

#include "base/overloaded.hpp"

namespace settings::panes::time_date {

void ShownTimeDate::keep(TimeDateState state)
{
    std::lock_guard guard(mutex_);
    last_ = std::move(state);
}

std::optional<TimeDateState> ShownTimeDate::last() const
{
    std::lock_guard guard(mutex_);
    // The copy is made while the lock is held, so a later made cannot alter what the caller has.
    return last_;
}

void ShownTimeDate::made(const actions::TimeDateOperation& operation)
{
    using O = actions::TimeDateOperation;
    std::lock_guard guard(mutex_);
    // Before the first reading there is nothing to patch, and the operation is dropped.
    if (!last_)
        return;
    TimeDateState& state = *last_;
    std::visit(vesk::Overloaded{
                   [&](const O::SetAutomaticTime& op) {
                       state.automatic_time = op.enabled;
                       state.sync_status.ntp = op.enabled ? os_actions::time::NtpState::Yes
                                                          : os_actions::time::NtpState::No;
                   },
                   [&](const O::SetTimezone& op) {
                       state.current_zone = op.timezone;
                       state.zone_unset = false;
                       state.zones = accepted_zones(std::move(state.zones), op.timezone);
                   },
                   [&](const O::SetHourCycle& op) { state.clock_24h = op.h24; },
               },
               operation.value);
}

} // namespace settings::panes::time_date
