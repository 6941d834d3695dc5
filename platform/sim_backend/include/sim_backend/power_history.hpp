/*
 * Loads battery samples from a simulated machine; the plain vector leaves no way to report an
 * error apart from the samples.
 */
#pragma once

#include <memory>

#include "vesk_power_mgmt/history.hpp"

namespace sim {
class Machine;
}

namespace vesk_power_mgmt::history {

class SimBatteryHistory final : public BatteryHistory {
public:
    explicit SimBatteryHistory(std::shared_ptr<sim::Machine> machine);
    std::vector<BatterySample> load_battery_history() override;

private:
    std::shared_ptr<sim::Machine> machine_;
};

} // namespace vesk_power_mgmt::history
