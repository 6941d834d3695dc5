/*
 * Reads, lists and sets the power profile of a simulated machine, where reading can fail
 * separately from an empty list of available profiles.
 */
#pragma once

#include <memory>

#include "os_actions/power.hpp"

namespace sim {
class Machine;
}

namespace os_actions::power {

class SimPower final : public Power {
public:
    explicit SimPower(std::shared_ptr<sim::Machine> machine);
    vesk::Result<PowerProfile> get_power_profile() override;
    vesk::Result<std::vector<PowerProfile>> available_power_profiles() override;
    vesk::Status set_power_profile(PowerProfile profile) override;

private:
    std::shared_ptr<sim::Machine> machine_;
};

} // namespace os_actions::power
