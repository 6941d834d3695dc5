/*
 * Reports battery and power devices from a simulated machine and takes a charge limit in percent,
 * answering that request with the resulting capability rather than a bare status.
 */
#pragma once

#include <memory>

#include "os_actions/battery.hpp"

namespace sim {
class Machine;
}

namespace os_actions::battery {

class SimBattery final : public Battery {
public:
    explicit SimBattery(std::shared_ptr<sim::Machine> machine);
    BatteryInfo info() override;
    vesk::Result<std::vector<PowerDevice>> power_devices() override;
    vesk::Result<std::optional<ChargeCapability>> charge_capability() override;
    vesk::Result<ChargeCapability> set_charge_limit_checked(std::uint32_t percent) override;

private:
    std::shared_ptr<sim::Machine> machine_;
};

} // namespace os_actions::battery
