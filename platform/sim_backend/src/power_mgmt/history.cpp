#include "sim_backend/power_history.hpp"

#include <algorithm>

#include "sim/machine.hpp"
#include "sim/state_json.hpp"

namespace vesk_power_mgmt::history {

SimBatteryHistory::SimBatteryHistory(std::shared_ptr<sim::Machine> machine) : machine_(std::move(machine)) {}

std::vector<BatterySample> SimBatteryHistory::load_battery_history()
{
    auto samples = machine_->query<std::vector<BatterySample>>(
        "power_mgmt.load_battery_history", [](const sim::Json& state) -> vesk::Result<std::vector<BatterySample>> {
            std::vector<BatterySample> out;
            auto power = state.find("power");
            if (power == state.end())
                return out;
            for (const auto& entry : sim::list_at(*power, "history")) {
                auto time = sim::optional_int(entry, "time");
                auto percent = sim::optional_int(entry, "percent");
                // A damaged sample is skipped, not guessed.
                if (!time || !percent || *percent < 0 || *percent > 100)
                    continue;
                out.push_back(BatterySample{*time, static_cast<std::uint8_t>(*percent)});
            }
            std::stable_sort(out.begin(), out.end(),
                             [](const BatterySample& a, const BatterySample& b) { return a.time < b.time; });
            // The window is counted back from the newest sample, so a machine
            // that was off for a while still shows its last month of use.
            if (!out.empty()) {
                auto oldest_kept = out.back().time - kept_seconds;
                std::erase_if(out, [&](const BatterySample& s) { return s.time < oldest_kept; });
            }
            return out;
        });
    return samples ? *samples : std::vector<BatterySample>{};
}

} // namespace vesk_power_mgmt::history
