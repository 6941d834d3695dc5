#include "areas/time_date/time_date_state.hpp"

#include <algorithm>
#include <filesystem>

#include "base/read_file.hpp"
#include "base/service_failure.hpp"
#include "base/trimmed.hpp"
#include "os_actions/zone_table.hpp"

namespace settings::panes::time_date {

namespace {

constexpr std::string_view timezone_file = "/etc/timezone";
constexpr std::string_view localtime_link = "/etc/localtime";

// Bytes that are not UTF-8 become U+FFFD, so a strange link target shows as
// text instead of breaking what is drawn.
std::string lossy_utf8(std::string_view bytes)
{
    std::string out;
    std::size_t i = 0;
    while (i < bytes.size()) {
        auto byte = static_cast<unsigned char>(bytes[i]);
        std::size_t extra = byte < 0x80 ? 0 : (byte & 0xE0) == 0xC0 ? 1 : (byte & 0xF0) == 0xE0 ? 2 : (byte & 0xF8) == 0xF0 ? 3 : 4;
        bool ok = extra < 4 && bytes.size() - i - 1 >= extra;
        for (std::size_t k = 1; ok && k <= extra; ++k)
            ok = (static_cast<unsigned char>(bytes[i + k]) & 0xC0) == 0x80;
        if (ok) {
            out.append(bytes.substr(i, extra + 1));
            i += extra + 1;
        } else {
            out += "\uFFFD";
            ++i;
        }
    }
    return out;
}

std::optional<std::string> zone_from_timezone_file(const vesk::SystemPaths& paths)
{
    auto text = vesk::read_file(paths.resolve(timezone_file), 4096);
    if (!text)
        return std::nullopt;
    auto zone = vesk::trimmed(*text);
    if (zone.empty())
        return std::nullopt;
    return zone;
}

std::optional<std::string> zone_from_localtime_link(const vesk::SystemPaths& paths)
{
    std::error_code ec;
    auto target = std::filesystem::read_symlink(paths.resolve(localtime_link), ec);
    if (ec)
        return std::nullopt;
    std::string text = lossy_utf8(target.native());
    constexpr std::string_view marker = "zoneinfo/";
    auto at = text.find(marker);
    if (at == std::string::npos)
        return std::nullopt;
    return text.substr(at + marker.size());
}

// The machine's own clock in the zone in force, for when the time service
// cannot say: the time of day is never unknown while the machine runs.
void read_local_clock(TimeDateState& state, const vesk::SystemPaths& paths)
{
    const auto now = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
    auto zones = os_actions::time::tzdata_zones(paths);
    auto local = os_actions::time::local_time_in(state.current_zone, now, zones ? *zones : std::vector<std::string>{},
                                                 paths);
    if (!local)
        return;
    state.clock_text = os_actions::time::clock_text(*local, state.clock_24h);
    state.date_text = os_actions::time::date_text(*local);
}

} // namespace

std::optional<std::string> named_zone(const os_actions::time::TimeSyncStatus& status, const vesk::SystemPaths& paths)
{
    if (status.zone)
        return *status.zone;
    if (auto zone = zone_from_timezone_file(paths))
        return *zone;
    return zone_from_localtime_link(paths);
}

std::string current_zone_of(const os_actions::time::TimeSyncStatus& status, const vesk::SystemPaths& paths)
{
    return named_zone(status, paths).value_or(std::string(fallback_zone));
}

std::vector<std::string> accepted_zones(std::vector<std::string> listed, const std::string& current_zone)
{
    if (std::find(listed.begin(), listed.end(), current_zone) == listed.end()) {
        listed.push_back(current_zone);
        std::sort(listed.begin(), listed.end());
    }
    return listed;
}

TimeDateState read_time_date_state(os_actions::time::Time* time, const prefs::Locale& locale,
                                   const vesk::SystemPaths& paths)
{
    using os_actions::time::NtpState;
    TimeDateState state;
    state.clock_24h = locale.time_format == prefs::HourCycle::H24;
    state.clock_text = std::string(unknown_value);
    state.date_text = std::string(unknown_value);
    // Automatic time is asked first, since it is the one read that can
    // fail: a time service that is stuck or gone is asked nothing more, so
    // the pane says so after one call's time-out instead of after each of
    // its reads in turn.
    std::optional<bool> ntp;
    if (!time) {
        state.unavailable = vesk::unreachable_text(vesk::services::time, vesk::ErrorKind::Absent);
    } else if (auto asked = time->get_ntp()) {
        ntp = *asked;
    } else {
        state.unavailable = asked.error().text;
    }
    if (ntp) {
        state.sync_status = time->get_time_sync_status();
        if (state.sync_status.ntp == NtpState::Unknown)
            state.sync_status.ntp = *ntp ? NtpState::Yes : NtpState::No;
    }
    state.automatic_time = state.sync_status.ntp == NtpState::Yes;
    if (auto named = named_zone(state.sync_status, paths)) {
        state.current_zone = std::move(*named);
    } else if (auto own = time ? time->unnamed_zone() : std::optional<std::string>(fallback_zone)) {
        state.current_zone = std::move(*own);
    } else {
        // A real system with no zone named anywhere keeps its clock in UTC:
        // no city is made up for it.
        state.current_zone = std::string(utc_zone);
        state.zone_unset = true;
    }

    std::vector<std::string> listed;
    if (ntp)
        if (auto zones = time->list_timezones())
            listed = std::move(*zones);
    state.zones = accepted_zones(std::move(listed), state.current_zone);
    state.zone_locations = load_zone_coordinates(state.zones, paths);

    if (!ntp) {
        read_local_clock(state, paths);
        return state;
    }
    if (auto clock = time->now_clock(state.clock_24h))
        state.clock_text = std::move(*clock);
    else
        return state;
    if (auto date = time->now_date())
        state.date_text = std::move(*date);
    return state;
}

std::string synchronization_text(const TimeDateState& state)
{
    using os_actions::time::SyncState;
    switch (state.sync_status.synchronized) {
    case SyncState::Yes: return "Synchronized";
    case SyncState::NotReported: return "Not reported by the time service";
    case SyncState::No: break;
    }
    return state.automatic_time ? "Waiting for synchronization" : "Automatic time is disabled";
}

} // namespace settings::panes::time_date
