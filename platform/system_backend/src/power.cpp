/*
 * Reads and changes power profiles and batteries over D-Bus. The profile methods check a requested
 * profile against the offered list before writing it. The battery methods start from devices(),
 * which fetches the properties of each UPower device, and then pick out what they need; a missing
 * property falls back to a default or leaves its field empty. The charge limit belongs either to
 * UPower's on/off threshold or to the kernel's own thresholds, and threshold_battery() decides
 * which. The history is read apart from this, with its own enumeration.
 */
#include "power.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "name_presence.hpp"
#include "os_actions/unavailable.hpp"

namespace system_backend {

namespace {

using detail::read;
using namespace os_actions;

const detail::Target profiles_daemon{"net.hadess.PowerProfiles", vesk::services::power_profiles};
constexpr const char* profiles_path = "/net/hadess/PowerProfiles";
constexpr const char* profiles_interface = "net.hadess.PowerProfiles";

const detail::Target upower{"org.freedesktop.UPower", vesk::services::battery};
constexpr const char* upower_path = "/org/freedesktop/UPower";
constexpr const char* upower_device_interface = "org.freedesktop.UPower.Device";

// UPower's device types and states.
constexpr std::uint32_t type_battery = 2;
constexpr std::uint32_t type_ups = 3;

// Words for info(). State 6, waiting to discharge, counts as discharging; 0 and numbers not listed
// here give "unknown".
std::string state_word(std::uint32_t state)
{
    switch (state) {
    case 1:
        return "charging";
    case 2:
    case 6:
        return "discharging";
    case 3:
        return "empty";
    case 4:
        return "fully-charged";
    case 5:
        return "pending-charge";
    default:
        return "unknown";
    }
}

// Wording for power_devices(), grouped like state_word(). State 5 reads "Not charging" here but
// "pending-charge" there, so a new state needs a case in both.
std::string state_label(std::uint32_t state)
{
    switch (state) {
    case 1:
        return "Charging";
    case 2:
    case 6:
        return "Discharging";
    case 3:
        return "Empty";
    case 4:
        return "Fully charged";
    case 5:
        return "Not charging";
    default:
        return "Unknown";
    }
}

// Rounds to the nearest whole number and clamps before the narrowing cast, so a value slightly
// over the top cannot wrap: 79.6 gives 80, 100.7 gives 100. A missing percentage gives 0.
std::uint8_t percent_of(const detail::Properties& device)
{
    return static_cast<std::uint8_t>(std::clamp(std::lround(read<double>(device, "Percentage").value_or(0.0)), 0L, 100L));
}

// UPower reports 0 seconds when it has no estimate, so that becomes no value. Part minutes are
// dropped: 5399 s gives 89, and 59 s gives 0, which is still a value.
std::optional<std::uint32_t> minutes(const detail::Properties& device, const std::string& name)
{
    auto seconds = read<std::int64_t>(device, name);
    if (!seconds || *seconds <= 0)
        return std::nullopt;
    return static_cast<std::uint32_t>(*seconds / 60);
}

// UPower also lists the batteries of mice, headsets and the like; this property tells those that
// power the computer. A missing one counts as false.
bool power_supply(const detail::Properties& device) { return read<bool>(device, "PowerSupply").value_or(false); }

} // namespace

vesk::Result<power::PowerProfile> SystemPower::get_power_profile()
{
    auto active = VESK_TRY(bus_->get_property(profiles_daemon, profiles_path, profiles_interface, "ActiveProfile"));
    // The type is checked first because get() throws when the variant holds something else.
    if (!active.containsValueOfType<std::string>())
        return vesk::fail("The power-profile service answered with no profile");
    auto name = active.get<std::string>();
    auto profile = power::from_service_name(name);
    if (!profile)
        return vesk::fail(fmt::format("Unknown power profile {}", name));
    return *profile;
}

vesk::Result<std::vector<power::PowerProfile>> SystemPower::available_power_profiles()
{
    auto listed = VESK_TRY(bus_->get_property(profiles_daemon, profiles_path, profiles_interface, "Profiles"));
    std::vector<power::PowerProfile> out;
    // An answer of another type means no profiles rather than an error, and set_power_profile()
    // then refuses whatever it is asked for.
    if (!listed.containsValueOfType<std::vector<detail::Properties>>())
        return out;
    // An entry without a name, or with a name not known here, is skipped, so one unfamiliar
    // profile does not hide the others. get_power_profile() does fail on such a name.
    for (const auto& entry : listed.get<std::vector<detail::Properties>>())
        if (auto name = read<std::string>(entry, "Profile"))
            if (auto profile = power::from_service_name(*name))
                out.push_back(*profile);
    return out;
}

vesk::Status SystemPower::set_power_profile(power::PowerProfile profile)
{
    auto offered = VESK_TRY(available_power_profiles());
    if (std::find(offered.begin(), offered.end(), profile) == offered.end())
        return vesk::fail(fmt::format("{} is not offered by this device", power::label(profile)));
    // An active profile that cannot be read is no reason to stop: the write below is then tried
    // anyway.
    if (auto active = get_power_profile(); active && *active == profile)
        return {};
    return bus_->set_property(profiles_daemon, profiles_path, profiles_interface, "ActiveProfile",
                              sdbus::Variant(std::string(power::service_name(profile))));
}

std::shared_ptr<os_actions::ServicePresence> SystemPower::presence()
{
    return std::make_shared<detail::NamePresence>(bus_, profiles_daemon.service);
}

std::shared_ptr<os_actions::ServicePresence> SystemBattery::presence()
{
    return std::make_shared<detail::NamePresence>(bus_, upower.service);
}

vesk::Result<std::vector<SystemBattery::Device>> SystemBattery::devices()
{
    // One call gets the paths, then one more per device gets its properties.
    auto paths = VESK_TRY(bus_->with_proxy<std::vector<sdbus::ObjectPath>>(upower, upower_path, [&](sdbus::IProxy& proxy) {
        std::vector<sdbus::ObjectPath> found;
        proxy.callMethod("EnumerateDevices")
            .onInterface("org.freedesktop.UPower")
            .withTimeout(bus_->time_left())
            .storeResultsTo(found);
        return found;
    }));
    std::vector<Device> out;
    for (const auto& path : paths) {
        auto properties = bus_->get_all(upower, path, upower_device_interface);
        // A device that went away meanwhile is left out; a service that
        // stopped answering is not asked about the next one.
        if (!properties && properties.error().unreachable())
            return std::unexpected(properties.error());
        if (properties)
            out.push_back({path, std::move(*properties)});
    }
    return out;
}

// Has no error to return: a failed enumeration goes into the unreadable text, and a computer
// without a battery gives a record that is not marked present.
battery::BatteryInfo SystemBattery::info()
{
    battery::BatteryInfo out;
    auto devices = this->devices();
    if (!devices) {
        out.unreadable = devices.error().text;
        return out;
    }
    // The system battery: the first battery that powers the computer.
    auto system = std::find_if(devices->begin(), devices->end(), [](const Device& device) {
        // A missing Type never equals a battery, while a missing IsPresent counts as present.
        return read<std::uint32_t>(device.properties, "Type") == type_battery && power_supply(device.properties) &&
               read<bool>(device.properties, "IsPresent").value_or(true);
    });
    if (system == devices->end())
        return out;
    const auto& battery = system->properties;
    out.present = true;
    out.charge_percent = percent_of(battery);
    out.state = state_word(read<std::uint32_t>(battery, "State").value_or(0));
    // UPower gives -1 when the cycle count is not known. The check also keeps a negative number
    // from turning into a huge unsigned one.
    if (auto cycles = read<std::int32_t>(battery, "ChargeCycles"); cycles && *cycles >= 0)
        out.cycles = static_cast<std::uint32_t>(*cycles);
    // An energy of 0 means not reported, so the field stays empty, here and for the design value.
    if (auto full = read<double>(battery, "EnergyFull"); full && *full > 0.0)
        out.energy_full_wh = full;
    if (auto design = read<double>(battery, "EnergyFullDesign"); design && *design > 0.0)
        out.energy_design_wh = design;
    out.minutes_to_full = minutes(battery, "TimeToFull");
    out.minutes_to_empty = minutes(battery, "TimeToEmpty");
    // An enabled UPower threshold comes first. Otherwise the kernel's stop threshold is used, but
    // only below 100, since stopping at 100 is no limit: 80 is reported, 100 leaves the field
    // empty.
    if (read<bool>(battery, "ChargeThresholdEnabled").value_or(false))
        out.charge_limit = read<std::uint32_t>(battery, "ChargeEndThreshold");
    else if (auto capability = thresholds_.capability(); capability && capability->current < 100)
        out.charge_limit = capability->current;
    return out;
}

vesk::Result<std::vector<battery::PowerDevice>> SystemBattery::power_devices()
{
    std::vector<battery::PowerDevice> out;
    auto devices = VESK_TRY(this->devices());
    for (const auto& device : devices) {
        auto type = read<std::uint32_t>(device.properties, "Type").value_or(0);
        // Keeps batteries and UPSes whether or not they power the computer, unlike info(), which
        // wants the one system battery.
        if (type != type_battery && type != type_ups)
            continue;
        battery::PowerDevice record;
        auto model = read<std::string>(device.properties, "Model").value_or("");
        if (!model.empty())
            record.model = model;
        // The name falls back from the model to the kernel's native path, and from that to the
        // D-Bus object path.
        record.name = model.empty() ? read<std::string>(device.properties, "NativePath").value_or(device.path) : model;
        record.kind = type == type_ups ? battery::PowerDeviceKind::Ups : battery::PowerDeviceKind::Battery;
        record.percent = percent_of(device.properties);
        record.state = state_label(read<std::uint32_t>(device.properties, "State").value_or(0));
        out.push_back(std::move(record));
    }
    return out;
}

// There are three outcomes to keep apart: an error when it is not known who controls the limit, an
// empty optional when the kernel's thresholds do, and a device when UPower does.
vesk::Result<std::optional<SystemBattery::Device>> SystemBattery::threshold_battery()
{
    auto devices = this->devices();
    if (!devices) {
        // Without UPower the kernel's own thresholds are the control. One
        // that is there and cannot be asked may be the one that switches
        // it, so nothing is known.
        if (devices.error().kind == vesk::ErrorKind::Absent)
            return std::optional<Device>();
        return std::unexpected(devices.error());
    }
    // The first battery that meets all the conditions wins. An end threshold of 0 counts as none
    // set, which leaves the control to the kernel's thresholds.
    for (auto& device : *devices)
        if (read<std::uint32_t>(device.properties, "Type") == type_battery && power_supply(device.properties) &&
            read<bool>(device.properties, "ChargeThresholdSupported").value_or(false) &&
            read<std::uint32_t>(device.properties, "ChargeEndThreshold").value_or(0) > 0)
            return std::optional(std::move(device));
    return std::optional<Device>();
}

// Where UPower offers it, its charge threshold is an on/off switch for the
// limit the platform (or an administrator) set: two real choices, the
// limit or a full charge. Elsewhere the kernel's own stop threshold. While
// UPower cannot be asked, which of the two is in force is not known.
vesk::Result<std::optional<battery::ChargeCapability>> SystemBattery::charge_capability()
{
    auto device = VESK_TRY(threshold_battery());
    if (!device)
        return thresholds_.capability();
    // A missing threshold counts as 100, and a larger one is capped there.
    auto end = std::min<std::uint32_t>(read<std::uint32_t>(device->properties, "ChargeEndThreshold").value_or(100), 100);
    battery::ChargeCapability out;
    out.kind = battery::ChargeControlKind::DiscreteConservation;
    // An end threshold of 80 gives the choices 80 and 100, with 80 current while the switch is on
    // and 100 while it is off. An end threshold of 100 gives the single choice 100, not the same
    // one twice.
    out.supported = end < 100 ? std::vector<std::uint32_t>{end, 100} : std::vector<std::uint32_t>{100};
    out.current = read<bool>(device->properties, "ChargeThresholdEnabled").value_or(false) ? end : 100;
    return std::optional(out);
}

// Checks the wish against the supported values, switches the threshold, then reads it back, so the
// returned capability is what UPower reports afterwards and not what was asked for.
vesk::Result<battery::ChargeCapability> SystemBattery::set_charge_limit_checked(std::uint32_t percent)
{
    auto device = VESK_TRY(threshold_battery());
    if (!device)
        return thresholds_.set(percent);
    auto capability = VESK_TRY(charge_capability());
    if (!capability)
        return vesk::fail("This battery has no charge limit control");
    // The value must match exactly: with 80 and 100 on offer, 85 is refused rather than rounded.
    if (std::find(capability->supported.begin(), capability->supported.end(), percent) == capability->supported.end())
        return vesk::fail(fmt::format("{}% is not a charge limit this hardware supports", percent));
    // Nothing to change, so the privileged call is spared.
    if (capability->current == percent)
        return *capability;
    // UPower takes only on or off here. After the check above, 100 means off and the other value
    // on offer means on.
    VESK_TRY_VOID(bus_->call_privileged("Changing the charge limit", upower, device->path, upower_device_interface,
                                        "EnableChargeThreshold", bus_->limit(), percent != 100));
    // A successful call does not show that the limit is in force, so the state is read again and
    // compared.
    auto after = VESK_TRY(charge_capability());
    if (!after)
        return vesk::fail("The charge limit control went away");
    if (after->current != percent)
        return vesk::fail(fmt::format("The hardware kept a {}% charge limit", after->current));
    return *after;
}

// There is no way to report an error here, so a failed call gives an empty history.
std::vector<vesk_power_mgmt::history::BatterySample> SystemBatteryHistory::load_battery_history()
{
    using vesk_power_mgmt::history::BatterySample;
    std::vector<BatterySample> out;
    auto paths = bus_->with_proxy<std::vector<sdbus::ObjectPath>>(upower, upower_path, [&](sdbus::IProxy& proxy) {
        std::vector<sdbus::ObjectPath> found;
        proxy.callMethod("EnumerateDevices")
            .onInterface("org.freedesktop.UPower")
            .withTimeout(bus_->time_left())
            .storeResultsTo(found);
        return found;
    });
    if (!paths)
        return out;
    for (const auto& path : *paths) {
        auto device = bus_->get_all(upower, path, upower_device_interface);
        if (!device && device.error().unreachable())
            return out;
        // Devices that are not the system battery, or whose properties could not be read, are
        // passed over.
        if (!device || read<std::uint32_t>(*device, "Type") != type_battery || !power_supply(*device))
            continue;
        // One point per stored interval over the kept span.
        constexpr auto span = static_cast<std::uint32_t>(vesk_power_mgmt::history::kept_seconds);
        // One point for each fifteen minutes; a span of 86400 s, for example, would give 96.
        constexpr std::uint32_t points = span / (15 * 60);
        using Entry = sdbus::Struct<std::uint32_t, double, std::uint32_t>;
        // GetHistory takes the kind of history, the span in seconds and the number of points
        // wanted, and returns time, value and state for each.
        auto history = bus_->with_proxy<std::vector<Entry>>(upower, path, [&](sdbus::IProxy& proxy) {
            std::vector<Entry> found;
            proxy.callMethod("GetHistory")
                .onInterface(upower_device_interface)
                .withTimeout(bus_->time_left())
                .withArguments(std::string("charge"), span, points)
                .storeResultsTo(found);
            return found;
        });
        if (!history)
            return out;
        for (const auto& entry : *history) {
            auto time = std::get<0>(entry);
            auto percent = std::get<1>(entry);
            // Entries without a time are dropped. The condition is written as a negation so that
            // NaN, which fails both comparisons, is dropped too, and what is left fits the narrow
            // cast below.
            if (time == 0 || !(percent >= 0.0 && percent <= 100.0))
                continue;
            out.push_back(BatterySample{static_cast<std::int64_t>(time),
                                        static_cast<std::uint8_t>(std::lround(percent))});
        }
        // UPower lists the newest first; the history is oldest first, one
        // sample per moment.
        std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.time < b.time; });
        // std::unique only removes neighbours, so the sort has to come first.
        out.erase(std::unique(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.time == b.time; }),
                  out.end());
        // The first system battery settles the result, even when its history is empty.
        return out;
    }
    return out;
}

} // namespace system_backend
