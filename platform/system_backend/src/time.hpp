/*
 * Declares the timedated implementation of the Time interface. The public calls build on two
 * private helpers, properties() for timedated's state and local_now() for the present time in the
 * named zone.
 */
#pragma once

// Time zone and automatic time over timedated
// ("org.freedesktop.timedate1"); the zone list is tzdata's. Private to this
// library.

#include <memory>

#include "base/system_paths.hpp"
#include "bus.hpp"
#include "os_actions/time.hpp"

namespace system_backend {

class SystemTime final : public os_actions::time::Time {
public:
    SystemTime(std::shared_ptr<detail::Bus> bus, vesk::SystemPaths paths, os_actions::time::SystemClock clock = {});

    os_actions::time::TimeSyncStatus get_time_sync_status() override;
    vesk::Result<bool> get_ntp() override;
    vesk::Status set_ntp(bool enabled) override;
    vesk::Result<std::vector<std::string>> list_timezones() override;
    vesk::Status set_timezone(const std::string& zone) override;
    vesk::Result<std::string> now_clock(bool h24) override;
    vesk::Result<std::string> now_date() override;
    std::shared_ptr<os_actions::ServicePresence> presence() override;

private:
    vesk::Result<detail::Properties> properties();
    // The formatters that take this value get no zone, so the shift to local time must already be
    // in it.
    vesk::Result<std::chrono::sys_seconds> local_now();

    std::shared_ptr<detail::Bus> bus_;
    vesk::SystemPaths paths_;
    // Not empty after construction; a caller may pass its own clock to fix the present moment.
    os_actions::time::SystemClock clock_;
};

} // namespace system_backend
