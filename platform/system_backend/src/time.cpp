/*
 * Reads and changes the time zone and automatic time through timedated's properties and methods.
 * Reads of the state and both setters start from a fresh copy of the properties; the setters
 * compare it with what is asked for and return without a call when the value is already in force.
 * The zone list comes from tzdata_zones, so listing zones needs no bus. now_clock and now_date
 * both format what local_now works out from the clock, the named zone and that list.
 */
#include "time.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "name_presence.hpp"
#include "os_actions/zone_table.hpp"

namespace system_backend {

namespace {

using detail::read;
using namespace os_actions::time;

const detail::Target timedated{"org.freedesktop.timedate1", vesk::services::time};
constexpr const char* path = "/org/freedesktop/timedate1";
constexpr const char* interface = "org.freedesktop.timedate1";

// The zone timedated names. It answers an empty one where /etc/localtime is
// missing: no zone is named then, and the clock runs in UTC.
std::optional<std::string> named_zone(const detail::Properties& properties)
{
    auto zone = read<std::string>(properties, "Timezone");
    if (zone && zone->empty())
        return std::nullopt;
    return zone;
}

} // namespace

// An empty clock, the header's default, is replaced by the system clock, so clock_() can be called
// in either case.
SystemTime::SystemTime(std::shared_ptr<detail::Bus> bus, vesk::SystemPaths paths, SystemClock clock)
    : bus_(std::move(bus)), paths_(std::move(paths)),
      clock_(clock ? std::move(clock) : SystemClock([] { return std::chrono::system_clock::now(); }))
{
}

vesk::Result<detail::Properties> SystemTime::properties() { return bus_->get_all(timedated, path, interface); }

TimeSyncStatus SystemTime::get_time_sync_status()
{
    // A failed read is not reported: the caller gets the status with its defaults. A property that
    // read cannot give likewise leaves just its own field at the default.
    TimeSyncStatus status;
    auto properties = this->properties();
    if (!properties)
        return status;
    status.zone = named_zone(*properties);
    if (auto ntp = read<bool>(*properties, "NTP"))
        status.ntp = *ntp ? NtpState::Yes : NtpState::No;
    if (auto synchronized = read<bool>(*properties, "NTPSynchronized"))
        status.synchronized = *synchronized ? SyncState::Yes : SyncState::No;
    return status;
}

vesk::Result<bool> SystemTime::get_ntp()
{
    auto properties = VESK_TRY(this->properties());
    return read<bool>(properties, "NTP").value_or(false);
}

vesk::Status SystemTime::set_ntp(bool enabled)
{
    auto properties = VESK_TRY(this->properties());
    // An empty optional equals neither true nor false, so when NTP cannot be read the change is
    // still sent.
    if (read<bool>(properties, "NTP") == enabled)
        return {};
    // Only switching on needs an NTP service; switching off skips this test. A missing CanNTP
    // counts as able, which leaves the decision to timedated.
    if (enabled && !read<bool>(properties, "CanNTP").value_or(true))
        return vesk::fail("No NTP service is installed");
    // The user asked for this change: timedated may have polkit ask for
    // their password.
    return bus_->call_privileged("Changing automatic time", timedated, path, interface, "SetNTP", bus_->limit(),
                                 enabled, true);
}

vesk::Result<std::vector<std::string>> SystemTime::list_timezones() { return tzdata_zones(paths_); }

vesk::Status SystemTime::set_timezone(const std::string& zone)
{
    auto zones = VESK_TRY(list_timezones());
    // The search relies on the list being in ascending order: in an unsorted one a known zone
    // could be missed and refused.
    if (!std::binary_search(zones.begin(), zones.end(), zone))
        return vesk::fail(fmt::format("Unknown time zone {}", zone));
    auto properties = VESK_TRY(this->properties());
    // With no zone named this compares unequal to any zone, so even "UTC" is sent then.
    if (named_zone(properties) == zone)
        return {};
    return bus_->call_privileged("Changing the time zone", timedated, path, interface, "SetTimezone", bus_->limit(),
                                 zone, true);
}

vesk::Result<std::chrono::sys_seconds> SystemTime::local_now()
{
    auto properties = VESK_TRY(this->properties());
    auto zone = named_zone(properties).value_or("UTC");
    // Rounds down to the whole second: 12:00:59.9 becomes 12:00:59, not 12:01:00.
    auto now = std::chrono::floor<std::chrono::seconds>(clock_());
    // UTC needs no shift, so these two names work without reading the zone list.
    if (zone == "UTC" || zone == "Etc/UTC")
        return now;
    auto accepted = VESK_TRY(list_timezones());
    return local_time_in(zone, now, accepted, paths_);
}

vesk::Result<std::string> SystemTime::now_clock(bool h24)
{
    auto local = VESK_TRY(local_now());
    return clock_text(local, h24);
}

vesk::Result<std::string> SystemTime::now_date()
{
    auto local = VESK_TRY(local_now());
    return date_text(local);
}

std::shared_ptr<os_actions::ServicePresence> SystemTime::presence()
{
    return std::make_shared<detail::NamePresence>(bus_, timedated.service);
}

} // namespace system_backend
