#pragma once

// Power profiles over power-profiles-daemon ("net.hadess.PowerProfiles")
// and the battery over UPower ("org.freedesktop.UPower"). Private to this
// library.

#include <memory>

#include "bus.hpp"
#include "charge_thresholds.hpp"
#include "os_actions/battery.hpp"
#include "os_actions/power.hpp"
#include "vesk_power_mgmt/history.hpp"

namespace system_backend {

class SystemPower final : public os_actions::power::Power {
public:
    explicit SystemPower(std::shared_ptr<detail::Bus> bus) : bus_(std::move(bus)) {}

    vesk::Result<os_actions::power::PowerProfile> get_power_profile() override;
    vesk::Result<std::vector<os_actions::power::PowerProfile>> available_power_profiles() override;
    vesk::Status set_power_profile(os_actions::power::PowerProfile profile) override;
    std::shared_ptr<os_actions::ServicePresence> presence() override;

private:
    std::shared_ptr<detail::Bus> bus_;
};

class SystemBattery final : public os_actions::battery::Battery {
public:
    SystemBattery(std::shared_ptr<detail::Bus> bus, vesk::SystemPaths paths)
        : bus_(std::move(bus)), thresholds_(std::move(paths))
    {
    }

    os_actions::battery::BatteryInfo info() override;
    vesk::Result<std::vector<os_actions::battery::PowerDevice>> power_devices() override;
    vesk::Result<std::optional<os_actions::battery::ChargeCapability>> charge_capability() override;
    vesk::Result<os_actions::battery::ChargeCapability> set_charge_limit_checked(std::uint32_t percent) override;
    std::shared_ptr<os_actions::ServicePresence> presence() override;

private:
    struct Device {
        std::string path;
        detail::Properties properties;
    };
    vesk::Result<std::vector<Device>> devices();
    // The system battery when UPower switches its charge threshold; none
    // when it does not, an error when UPower could not tell.
    vesk::Result<std::optional<Device>> threshold_battery();

    std::shared_ptr<detail::Bus> bus_;
    ChargeThresholds thresholds_;
};

// The charge history UPower keeps for the system battery.
class SystemBatteryHistory final : public vesk_power_mgmt::history::BatteryHistory {
public:
    explicit SystemBatteryHistory(std::shared_ptr<detail::Bus> bus) : bus_(std::move(bus)) {}

    std::vector<vesk_power_mgmt::history::BatterySample> load_battery_history() override;

private:
    std::shared_ptr<detail::Bus> bus_;
};

} // namespace system_backend
