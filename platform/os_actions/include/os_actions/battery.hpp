#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "os_actions/service_presence.hpp"

// The system battery, the other power devices and the charge limit.
namespace os_actions::battery {

class Battery;

struct BatteryInfo {
    bool present = false;
    std::uint8_t charge_percent = 0;
    // "charging", "discharging", "fully-charged", "pending-charge" (held at
    // the charge limit), "unknown".
    std::string state;
    std::optional<std::uint32_t> cycles;
    std::optional<double> energy_full_wh;
    std::optional<double> energy_design_wh;
    std::optional<std::uint32_t> minutes_to_full;
    std::optional<std::uint32_t> minutes_to_empty;
    std::optional<std::uint32_t> charge_limit;  // percent, when a limit is in force
    // Why the battery service could not be read; `present` then says
    // nothing about the machine.
    std::optional<std::string> unreadable;

    static BatteryInfo from_system(Battery& battery);

    // "Charging · 48 min until full", "On battery · 5 h 10 min left", ...
    std::string summary() const;
    // Full capacity against design capacity, when both are reported.
    std::optional<std::uint8_t> health_percent() const;
    std::string health_explanation() const;
};

enum class PowerDeviceKind {
    Ups,
    Battery,
};

struct PowerDevice {
    std::optional<std::string> model;
    std::string name;
    PowerDeviceKind kind = PowerDeviceKind::Battery;
    std::uint8_t percent = 0;
    std::string state;  // "Charging", "Discharging", "Fully charged", ...
};

enum class ChargeControlKind {
    KernelStop,       // a stop threshold only
    KernelStartStop,  // start and stop thresholds
    DiscreteConservation,
    PlatformPaired,   // paired start/end thresholds of the platform
};

struct ChargeCapability {
    std::vector<std::uint32_t> supported;  // ascending
    std::uint32_t current = 100;
    ChargeControlKind kind = ChargeControlKind::KernelStop;

    friend bool operator==(const ChargeCapability&, const ChargeCapability&) = default;
};

class Battery {
public:
    virtual ~Battery() = default;
    virtual BatteryInfo info() = 0;
    // The devices, or why the battery service could not tell them.
    virtual vesk::Result<std::vector<PowerDevice>> power_devices() = 0;
    // None when the hardware has no charge control; an error when the
    // battery service could not tell (absent, or it did not answer), which
    // says nothing of the hardware.
    virtual vesk::Result<std::optional<ChargeCapability>> charge_capability() = 0;
    // Sets the limit and answers the capability as read back afterwards.
    virtual vesk::Result<ChargeCapability> set_charge_limit_checked(std::uint32_t percent) = 0;

    // Where the service's coming onto the system can be seen; none where it
    // cannot.
    virtual std::shared_ptr<os_actions::ServicePresence> presence() { return nullptr; }
};

} // namespace os_actions::battery
