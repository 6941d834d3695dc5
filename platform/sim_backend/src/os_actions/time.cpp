/*
 * Answers questions about the clock, time zone and automatic time from the "time" object of the
 * simulated machine's state, and changes them there. Questions go through the machine's query or
 * read, settings through its change, and a state without that object yields the no_service
 * failure. The state holds a zone name and flags but no time of day: that comes from the clock
 * given at construction. list_timezones decides which zones set_timezone accepts, and local_now
 * hands the same list to the conversion whose result now_clock and now_date format.
 */
#include "sim_backend/time.hpp"

#include <algorithm>
#include <array>
#include <sstream>

#include <fmt/format.h>

#include "base/read_file.hpp"
#include "sim/machine.hpp"
#include "sim/state_json.hpp"
#include "os_actions/tzif.hpp"
#include "os_actions/zone_table.hpp"

namespace os_actions::time {

namespace {

using sim::Json;

constexpr std::string_view no_service = "timedated is not running";

vesk::Result<const Json*> section(const Json& state) { return sim::member(state, "time", no_service); }
vesk::Result<Json*> section(Json& state) { return sim::member(state, "time", no_service); }

} // namespace

// An empty clock falls back to the system clock, so clock_ can be called without a check; a caller
// may pass a fixed one to get repeatable times.
SimTime::SimTime(std::shared_ptr<sim::Machine> machine, vesk::SystemPaths paths, SystemClock clock)
    : machine_(std::move(machine)), paths_(std::move(paths)),
      clock_(clock ? std::move(clock) : SystemClock([] { return std::chrono::system_clock::now(); }))
{
}

TimeSyncStatus SimTime::get_time_sync_status()
{
    auto status = machine_->query<TimeSyncStatus>("time.get_time_sync_status",
                                                  [](const Json& state) -> vesk::Result<TimeSyncStatus> {
                                                      auto time = VESK_TRY(section(state));
                                                      TimeSyncStatus out;
                                                      out.zone = sim::optional_text(*time, "zone");
                                                      bool ntp = sim::flag(*time, "ntp");
                                                      // A missing key is kept apart from false: no "ntp"
                                                      // gives Unknown, "ntp": false gives No.
                                                      out.ntp = time->contains("ntp")
                                                                    ? (ntp ? NtpState::Yes : NtpState::No)
                                                                    : NtpState::Unknown;
                                                      if (ntp)
                                                          out.source = sim::optional_text(*time, "source");
                                                      if (time->contains("synchronized"))
                                                          out.synchronized = sim::flag(*time, "synchronized")
                                                                                 ? SyncState::Yes
                                                                                 : SyncState::No;
                                                      return out;
                                                  });
    // The error is dropped here: a caller sees a default status, not the reason the query failed.
    return status ? *status : TimeSyncStatus{};
}

vesk::Result<bool> SimTime::get_ntp()
{
    return machine_->query<bool>("time.get_ntp", [](const Json& state) -> vesk::Result<bool> {
        auto time = VESK_TRY(section(state));
        // A bool has no room for the Unknown that get_time_sync_status reports, so a missing key
        // is a failure here.
        if (!time->contains("ntp"))
            return vesk::fail("The time service does not report automatic time");
        return sim::flag(*time, "ntp");
    });
}

vesk::Status SimTime::set_ntp(bool enabled)
{
    return machine_->change("time.set_ntp", [&](Json& state) -> vesk::Status {
        auto time = VESK_TRY(section(state));
        // Switching on needs an installed service; switching off skips this test.
        if (enabled && !sim::flag(*time, "ntp_available", true))
            return vesk::fail("No NTP service is installed");
        (*time)["ntp"] = enabled;
        // The first exchange with the server settles the clock.
        (*time)["synchronized"] = enabled;
        return {};
    });
}

vesk::Result<std::vector<std::string>> SimTime::list_timezones()
{
    // Stays empty unless the state has a "zones" array. An array with no usable names still counts
    // as a list, so it gives an empty result and not the fallback below.
    std::optional<std::vector<std::string>> listed;
    VESK_TRY_VOID(machine_->read("time.list_timezones", [&](const Json& state) -> vesk::Status {
        auto time = VESK_TRY(section(state));
        if (auto zones = time->find("zones"); zones != time->end() && zones->is_array()) {
            listed.emplace();
            for (const auto& zone : *zones)
                if (zone.is_string() && detail::plausible_zone_name(zone.get<std::string>()))
                    listed->push_back(zone.get<std::string>());
        }
        return {};
    }));
    // Without a list in the state, the zones come from the time zone data found through paths_.
    if (!listed)
        listed = VESK_TRY(tzdata_zones(paths_));
    // Sorting must come first, because unique drops only neighbouring duplicates, and
    // set_timezone's binary search relies on the order.
    std::sort(listed->begin(), listed->end());
    listed->erase(std::unique(listed->begin(), listed->end()), listed->end());
    // Without the move the vector would be copied, since *listed is not a plain local variable.
    return std::move(*listed);
}

vesk::Status SimTime::set_timezone(const std::string& zone)
{
    auto zones = VESK_TRY(list_timezones());
    // The match is exact, including case: with "Europe/Paris" listed, "europe/paris" is refused
    // before any change starts.
    if (!std::binary_search(zones.begin(), zones.end(), zone))
        return vesk::fail(fmt::format("Unknown time zone {}", zone));
    return machine_->change("time.set_timezone", [&](Json& state) -> vesk::Status {
        auto time = VESK_TRY(section(state));
        (*time)["zone"] = zone;
        return {};
    });
}

// The result is typed as system time but carries the zone's wall time: clock_text and date_text
// receive no zone, so the offset must already be in it. Do not compare it with real instants.
vesk::Result<std::chrono::sys_seconds> SimTime::local_now()
{
    auto zone = VESK_TRY(machine_->query<std::string>("time.now", [](const Json& state) -> vesk::Result<std::string> {
        auto time = VESK_TRY(section(state));
        return sim::text(*time, "zone", "UTC");
    }));
    auto now = std::chrono::floor<std::chrono::seconds>(clock_());
    // UTC needs no conversion, so it works even when no zone list can be had.
    if (zone == "UTC" || zone == "Etc/UTC")
        return now;
    auto accepted = VESK_TRY(list_timezones());
    return local_time_in(zone, now, accepted, paths_);
}

vesk::Result<std::string> SimTime::now_clock(bool h24)
{
    auto local = VESK_TRY(local_now());
    return clock_text(local, h24);
}

vesk::Result<std::string> SimTime::now_date()
{
    auto local = VESK_TRY(local_now());
    return date_text(local);
}

} // namespace os_actions::time
