#pragma once

#include <memory>

#include "os_actions/time.hpp"

namespace sim {
class Machine;
}

namespace os_actions::time {

class SimTime final : public Time {
public:
    // Zone rules and the zone table are read under `paths`; the clock gives
    // the current instant (tests pass a fixed one).
    explicit SimTime(std::shared_ptr<sim::Machine> machine, vesk::SystemPaths paths = vesk::SystemPaths::from_environment(),
                      SystemClock clock = {});

    TimeSyncStatus get_time_sync_status() override;
    vesk::Result<bool> get_ntp() override;
    vesk::Status set_ntp(bool enabled) override;
    vesk::Result<std::vector<std::string>> list_timezones() override;
    vesk::Status set_timezone(const std::string& zone) override;
    vesk::Result<std::string> now_clock(bool h24) override;
    vesk::Result<std::string> now_date() override;
    // The simulated machine's own zone when nothing names one.
    std::optional<std::string> unnamed_zone() const override { return "Europe/Amsterdam"; }

private:
    vesk::Result<std::chrono::sys_seconds> local_now();

    std::shared_ptr<sim::Machine> machine_;
    vesk::SystemPaths paths_;
    SystemClock clock_;
};

} // namespace os_actions::time
