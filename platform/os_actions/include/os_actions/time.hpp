#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "os_actions/service_presence.hpp"
#include "base/system_paths.hpp"

// Time zone, automatic time (NTP) and the current local time.
namespace os_actions::time {

enum class NtpState { Yes, No, Unknown };
enum class SyncState { Yes, No, NotReported };

struct TimeSyncStatus {
    std::optional<std::string> zone;
    std::optional<std::string> source;  // the NTP server in use
    NtpState ntp = NtpState::Unknown;
    SyncState synchronized = SyncState::NotReported;
};

class Time {
public:
    virtual ~Time() = default;
    // Never fails: what cannot be read is unknown.
    virtual TimeSyncStatus get_time_sync_status() = 0;
    virtual vesk::Result<bool> get_ntp() = 0;
    virtual vesk::Status set_ntp(bool enabled) = 0;
    // The zone identifiers the machine accepts, sorted.
    virtual vesk::Result<std::vector<std::string>> list_timezones() = 0;
    virtual vesk::Status set_timezone(const std::string& zone) = 0;
    // "14:05" or "2:05 PM" in the machine's zone.
    virtual vesk::Result<std::string> now_clock(bool h24) = 0;
    // "Monday, 14 December 2026" in the machine's zone.
    virtual vesk::Result<std::string> now_date() = 0;
    // The zone the clock keeps when neither the time service nor the
    // system's files name one. None on a real system, whose clock then runs
    // in UTC.
    virtual std::optional<std::string> unnamed_zone() const { return std::nullopt; }

    // Where the service's coming onto the system can be seen; none where it
    // cannot.
    virtual std::shared_ptr<os_actions::ServicePresence> presence() { return nullptr; }
};

using SystemClock = std::function<std::chrono::system_clock::time_point()>;

} // namespace os_actions::time
