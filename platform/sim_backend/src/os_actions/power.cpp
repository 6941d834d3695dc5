/*
 * Answers power profile reads and changes from the profiles object in the simulated machine's
 * state. Each public call hands the machine an operation name and a lambda, and the lambda looks
 * up that object first, so a failed lookup ends the call before a profile is read or written.
 * Profiles are kept as service names in the state and converted at this boundary.
 */
#include "sim_backend/power.hpp"

#include <fmt/format.h>

#include "sim/machine.hpp"
#include "sim/state_json.hpp"

namespace os_actions::power {

namespace {

using sim::Json;

constexpr std::string_view no_service = "power-profiles-daemon is not running";

vesk::Result<const Json*> profiles_of(const Json& state) { return sim::member(state, "power", "profiles", no_service); }
vesk::Result<Json*> profiles_of(Json& state) { return sim::member(state, "power", "profiles", no_service); }

} // namespace

SimPower::SimPower(std::shared_ptr<sim::Machine> machine) : machine_(std::move(machine)) {}

vesk::Result<PowerProfile> SimPower::get_power_profile()
{
    return machine_->query<PowerProfile>("power.get_power_profile", [](const Json& state) -> vesk::Result<PowerProfile> {
        auto profiles = VESK_TRY(profiles_of(state));
        auto active = sim::text(*profiles, "active");
        auto profile = from_service_name(active);
        // A stored name that cannot be converted is reported as an error, not replaced by a
        // default profile.
        if (!profile)
            return vesk::fail(fmt::format("Unknown power profile {}", active));
        return *profile;
    });
}

vesk::Result<std::vector<PowerProfile>> SimPower::available_power_profiles()
{
    return machine_->query<std::vector<PowerProfile>>(
        "power.available_power_profiles", [](const Json& state) -> vesk::Result<std::vector<PowerProfile>> {
            auto profiles = VESK_TRY(profiles_of(state));
            std::vector<PowerProfile> out;
            // Entries that are not strings or have no matching profile are skipped, so one odd
            // entry does not fail the whole list.
            for (const auto& name : sim::list_at(*profiles, "available"))
                if (name.is_string())
                    if (auto profile = from_service_name(name.get<std::string>()))
                        out.push_back(*profile);
            return out;
        });
}

vesk::Status SimPower::set_power_profile(PowerProfile profile)
{
    return machine_->change("power.set_power_profile", [&](Json& state) -> vesk::Status {
        auto profiles = VESK_TRY(profiles_of(state));
        // The check runs before the write, so a refused profile leaves the active one as it was.
        // With an empty list the flag stays false and the change is refused.
        bool offered = false;
        for (const auto& name : sim::list_at(*profiles, "available"))
            offered = offered || (name.is_string() && name.get<std::string>() == service_name(profile));
        if (!offered)
            return vesk::fail(fmt::format("{} is not offered by this device", label(profile)));
        (*profiles)["active"] = std::string(service_name(profile));
        return {};
    });
}

} // namespace os_actions::power
