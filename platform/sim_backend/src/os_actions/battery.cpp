/*
 * Reports the battery, its charge limit and other power devices from the `power` section of the
 * machine's JSON state, and changes the charge limit. `battery_of` finds a present battery and
 * `capability_of` turns its charge control into a cleaned-up record, or nothing if it is unusable;
 * the reads and the setter share both. Setting a limit checks it against that record, writes it
 * with the start threshold and charging state that depend on it, then queries again to confirm the
 * result.
 */
#include "sim_backend/battery.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "sim/machine.hpp"
#include "sim/state_json.hpp"

namespace os_actions::battery {

namespace {

using sim::Json;

// Returns nothing for a missing, negative or too large value. Without the upper check, 4294967296
// would wrap to 0 in the cast.
std::optional<std::uint32_t> u32(const Json& object, std::string_view key)
{
    auto value = sim::optional_int(object, key);
    if (!value || *value < 0 || *value > 0xffffffffLL)
        return std::nullopt;
    return static_cast<std::uint32_t>(*value);
}

// An unknown name gives nothing, which makes `capability_of` treat the battery as having no charge
// control.
std::optional<ChargeControlKind> kind_of(std::string_view name)
{
    if (name == "kernel_stop")
        return ChargeControlKind::KernelStop;
    if (name == "kernel_start_stop")
        return ChargeControlKind::KernelStartStop;
    if (name == "conservation")
        return ChargeControlKind::DiscreteConservation;
    if (name == "platform_paired")
        return ChargeControlKind::PlatformPaired;
    return std::nullopt;
}

// Null stands for a missing section, a malformed one and a battery that is not flagged present, so
// callers handle these cases alike. The pointer refers into `state`.
const Json* battery_of(const Json& state)
{
    auto power = state.find("power");
    if (power == state.end() || !power->is_object())
        return nullptr;
    auto battery = power->find("battery");
    if (battery == power->end() || !battery->is_object() || !sim::flag(*battery, "present"))
        return nullptr;
    return &*battery;
}

// Gives nothing unless the control has a known kind and at least one usable limit, so callers may
// rely on `supported` being non-empty, ascending and free of duplicates.
std::optional<ChargeCapability> capability_of(const Json& battery)
{
    auto control = battery.find("charge_control");
    if (control == battery.end() || !control->is_object())
        return std::nullopt;
    auto kind = kind_of(sim::text(*control, "kind"));
    if (!kind)
        return std::nullopt;
    ChargeCapability out;
    out.kind = *kind;
    // Entries that are not unsigned integers, or exceed 100, are skipped rather than failing the
    // whole control: 80, 60, 80, 120 ends up as 60, 80.
    for (const auto& percent : sim::list_at(*control, "supported"))
        if (percent.is_number_unsigned() && percent.get<std::uint64_t>() <= 100)
            out.supported.push_back(percent.get<std::uint32_t>());
    // `std::unique` drops only neighbouring duplicates, so the sort has to come first.
    std::sort(out.supported.begin(), out.supported.end());
    out.supported.erase(std::unique(out.supported.begin(), out.supported.end()), out.supported.end());
    if (out.supported.empty())
        return std::nullopt;
    // A missing or unusable limit reads as 100, which means charging to full.
    out.current = u32(*control, "limit").value_or(100);
    return out;
}

// Turns state names into display text for `power_devices`; `info` passes the raw name on instead.
// Unlisted names become "Unknown".
std::string device_state(std::string_view state)
{
    if (state == "charging")
        return "Charging";
    if (state == "discharging")
        return "Discharging";
    if (state == "fully-charged")
        return "Fully charged";
    if (state == "pending-charge")
        return "Not charging";
    if (state == "empty")
        return "Empty";
    return "Unknown";
}

} // namespace

SimBattery::SimBattery(std::shared_ptr<sim::Machine> machine) : machine_(std::move(machine)) {}

// Has no way to report an error: a failed query gives the same default `BatteryInfo` as a machine
// without a battery.
BatteryInfo SimBattery::info()
{
    auto info = machine_->query<BatteryInfo>("battery.info", [](const Json& state) -> vesk::Result<BatteryInfo> {
        BatteryInfo out;
        const Json* battery = battery_of(state);
        if (battery == nullptr)
            return out;
        out.present = true;
        // Clamped before narrowing to eight bits; otherwise 300 would wrap to 44 and look like a
        // real charge.
        out.charge_percent = static_cast<std::uint8_t>(std::clamp<std::int64_t>(
            sim::optional_int(*battery, "percent").value_or(0), 0, 100));
        out.state = sim::text(*battery, "state", "unknown");
        out.cycles = u32(*battery, "cycles");
        out.energy_full_wh = sim::optional_number(*battery, "energy_full_wh");
        out.energy_design_wh = sim::optional_number(*battery, "energy_design_wh");
        out.minutes_to_full = u32(*battery, "minutes_to_full");
        out.minutes_to_empty = u32(*battery, "minutes_to_empty");
        // Filled in only when the control is usable, so an unset `charge_limit` means there is
        // none to show.
        if (auto capability = capability_of(*battery))
            out.charge_limit = capability->current;
        return out;
    });
    return info ? *info : BatteryInfo{};
}

vesk::Result<std::vector<PowerDevice>> SimBattery::power_devices()
{
    return machine_->query<std::vector<PowerDevice>>(
        "battery.power_devices", [](const Json& state) -> vesk::Result<std::vector<PowerDevice>> {
            std::vector<PowerDevice> out;
            auto power = state.find("power");
            // No power section means no devices, which is an empty list and not an error.
            if (power == state.end())
                return out;
            for (const auto& device : sim::list_at(*power, "devices")) {
                PowerDevice record;
                record.model = sim::optional_text(device, "model");
                record.name = sim::text(device, "name");
                // Kinds other than "ups" are reported as batteries.
                record.kind = sim::text(device, "kind") == "ups" ? PowerDeviceKind::Ups : PowerDeviceKind::Battery;
                record.percent = static_cast<std::uint8_t>(
                    std::clamp<std::int64_t>(sim::optional_int(device, "percent").value_or(0), 0, 100));
                record.state = device_state(sim::text(device, "state"));
                out.push_back(std::move(record));
            }
            return out;
        });
}

vesk::Result<std::optional<ChargeCapability>> SimBattery::charge_capability()
{
    // Callers must tell three results apart: an error if the query fails, an empty optional if
    // there is no battery or no usable control, and a capability otherwise.
    return machine_->query<std::optional<ChargeCapability>>(
        "battery.charge_capability", [](const Json& state) -> vesk::Result<std::optional<ChargeCapability>> {
            const Json* battery = battery_of(state);
            if (battery == nullptr)
                return std::optional<ChargeCapability>();
            return capability_of(*battery);
        });
}

// Succeeds only when the limit read back equals the one asked for, and returns that fresh
// capability. The checks inside the change come before its first write, so a refused limit edits
// nothing.
vesk::Result<ChargeCapability> SimBattery::set_charge_limit_checked(std::uint32_t percent)
{
    VESK_TRY_VOID(machine_->change("battery.set_charge_limit", [&](Json& state) -> vesk::Status {
        if (battery_of(state) == nullptr)
            return vesk::fail("This machine has no battery");
        // The `battery_of` check above proves that both keys exist; on a missing key, `[]` would
        // insert an empty entry.
        Json& battery = state["power"]["battery"];
        auto capability = capability_of(battery);
        if (!capability)
            return vesk::fail("This battery has no charge limit control");
        // The match is exact, with no rounding to a neighbour: with 60, 80 and 100 supported, 79
        // is refused.
        if (std::find(capability->supported.begin(), capability->supported.end(), percent) ==
            capability->supported.end())
            return vesk::fail(fmt::format("{}% is not a charge limit this hardware supports", percent));
        auto& control = battery["charge_control"];
        control["limit"] = percent;
        // The start threshold moves only when the new stop would fall below it.
        if (capability->kind == ChargeControlKind::KernelStartStop) {
            // With a start of 75, a new limit of 60 moves it to 55, while a limit of 80 leaves it
            // at 75. The values are unsigned, so limits of 5 or less use 0 instead of wrapping
            // below zero. A missing start counts as already below the limit and is not written,
            // except for a limit of 0.
            auto start = u32(control, "start").value_or(percent > 5 ? percent - 5 : 0);
            if (start >= percent)
                control["start"] = percent > 5 ? percent - 5 : 0;
        }
        auto charge = sim::optional_int(battery, "percent").value_or(0);
        bool on_ac = sim::flag(state["power"], "on_ac");
        // Brings the charging state in line with the new limit. On battery power the limit has no
        // effect on the state, so it stays as it is.
        if (on_ac) {
            // At 85% charge with a limit of 80 charging pauses as "pending-charge"; at 70% it goes
            // on. "fully-charged" needs both the limit and the charge to be at 100.
            if (charge >= percent)
                battery["state"] = percent == 100 && charge >= 100 ? "fully-charged" : "pending-charge";
            else
                battery["state"] = "charging";
        }
        return {};
    }));
    // Read back, as the hardware may round or refuse silently.
    auto capability = VESK_TRY(charge_capability());
    // This is a second, separate query, so the control it sees can differ from the one just
    // written.
    if (!capability)
        return vesk::fail("The charge limit control went away");
    if (capability->current != percent)
        return vesk::fail(fmt::format("The hardware kept a {}% charge limit", capability->current));
    return *capability;
}

} // namespace os_actions::battery
